// libFuzzer target: arbitrary bytes as a host-saved state block.
//
// After every load the processor must hold finite parameter values and in-range
// integers, and whatever it saves must load again into another instance with the
// same values. Any violation aborts, so the fuzzer reports it as a crash.

#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "state fuzz: %s\n", what);
    std::abort();
}

void check (PX04AudioProcessor& p)
{
    for (auto* param : p.getParameters())
        if (! std::isfinite (param->getValue()))
            fail ("non-finite parameter value");

    if (p.uiWidth.load() < 0 || p.program.load() < 0 || p.program.load() > 8
        || p.upPreset.load() < -1 || p.upPreset.load() > 7)
        fail ("integer out of range");
}

struct Instances
{
    juce::ScopedJuceInitialiser_GUI juce;
    PX04AudioProcessor loaded, reloaded;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // One pair of instances for the whole run: building a processor per input
    // would dominate the time.
    static auto* instances = new Instances();
    auto& p = instances->loaded;

    p.setStateInformation (data, (int) std::min<std::size_t> (size, 1 << 24));
    check (p);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);

    auto& q = instances->reloaded;
    q.setStateInformation (saved.getData(), (int) saved.getSize());
    check (q);

    for (int i = 0; i < p.getParameters().size(); ++i)
    {
        if (p.getParameters()[i]->getValue() != q.getParameters()[i]->getValue())
        {
            std::fprintf (stderr, "parameter %d: %.9g loaded, %.9g after saving and loading\nsaved: %s\n", i,
                          (double) p.getParameters()[i]->getValue(), (double) q.getParameters()[i]->getValue(),
                          std::string (static_cast<const char*> (saved.getData()) + 8, saved.getSize() - 9).c_str());
            fail ("saved state does not load back");
        }
    }

    if (p.uiWidth.load() != q.uiWidth.load() || p.program.load() != q.program.load()
        || p.upPreset.load() != q.upPreset.load())
        fail ("saved integers do not load back");

    return 0;
}
