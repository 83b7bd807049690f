#pragma once

#include "tools/host/HostedPlugin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

// The built binaries under test. The build passes their paths; KQ_E2E_VST3 and KQ_E2E_LV2 in the
// environment point the suite at other builds (an installed copy, say).
namespace e2e
{
inline juce::File binaryFor (kqhost::Format format)
{
    const bool vst3 = format == kqhost::Format::vst3;
    if (const char* fromEnv = std::getenv (vst3 ? "KQ_E2E_VST3" : "KQ_E2E_LV2"); fromEnv != nullptr && *fromEnv != 0)
        return juce::File (juce::String::fromUTF8 (fromEnv));
    return juce::File (juce::String::fromUTF8 (vst3 ? KQ_E2E_VST3_PATH : KQ_E2E_LV2_PATH));
}

inline std::string formatName (kqhost::Format format)
{
    return format == kqhost::Format::vst3 ? "VST3" : "LV2";
}

inline std::unique_ptr<kqhost::HostedPlugin> load (kqhost::Format format, double rate = 48000.0, int block = 512)
{
    juce::String error;
    auto host = kqhost::HostedPlugin::load (binaryFor (format), rate, block, error);
    if (host == nullptr)
        ADD_FAILURE() << formatName (format) << ": " << error;
    return host;
}

// Loads the binary and prepares it as a host does before the first block.
inline std::unique_ptr<kqhost::HostedPlugin> loadPrepared (kqhost::Format format, double rate = 48000.0, int block = 512)
{
    auto host = load (format, rate, block);
    if (host != nullptr)
        host->prepare (rate, block);
    return host;
}

inline std::string paramName (const ::testing::TestParamInfo<kqhost::Format>& info)
{
    return formatName (info.param);
}

// The plug-in's parameter IDs in the order the plug-in declares them.
inline const juce::StringArray& parameterIds()
{
    static const juce::StringArray ids { "input", "threshold", "weight", "output", "attack", "release", "ratio", "mix",
                                         "sidechain", "compress", "colour", "gainMode", "bypass", "mode",
                                         "upThreshold", "upFloor", "upRange", "upRatio", "upFocus", "upRelease",
                                         "upHpf", "upMix" };
    return ids;
}
} // namespace e2e

namespace kqhost
{
inline void PrintTo (Format format, std::ostream* os)
{
    *os << e2e::formatName (format);
}
} // namespace kqhost
