#pragma once

#include <cstdlib>
#include <string>

// The built VST3 for the programs that load it through the raw VST3 host, which links no JUCE.
// The build passes its path; KQ_E2E_VST3 in the environment points them at another build.
namespace e2e
{
inline std::string builtVst3Path()
{
    if (const char* fromEnv = std::getenv ("KQ_E2E_VST3"); fromEnv != nullptr && *fromEnv != 0)
        return fromEnv;
    return KQ_E2E_VST3_PATH;
}
} // namespace e2e
