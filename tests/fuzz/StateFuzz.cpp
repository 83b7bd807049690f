// libFuzzer target: arbitrary bytes as a host-saved state block.
//
// After every load the processor must hold finite parameter values and in-range
// integers, and whatever it saves must load again into another instance with the
// same values. Any violation aborts, so the fuzzer reports it as a crash.

#include "processor/PluginProcessor.h"
#include "tests/support/FontconfigLeaks.h"
#include "tests/support/WarmFonts.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>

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
    struct Pair
    {
        PX04AudioProcessor loaded, reloaded;
    };

    // As a host closes: the instances go, then a typeface warm-up they started ends, and only
    // then does the framework shut down, freeing what the warm-up draws with.
    ~Instances()
    {
        pair.reset();
        waitForWarmUp();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::optional<Pair> pair { std::in_place };
};

Instances* instances = nullptr;

// libFuzzer ends the process with exit(). Registered once the instances are made, this runs
// before the exit handlers of what was made before them, the framework's statics among them.
void closeInstances()
{
    delete std::exchange (instances, nullptr);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // One pair of instances for the whole run: building a processor per input
    // would dominate the time.
    if (instances == nullptr)
    {
        instances = new Instances();
        std::atexit (closeInstances);
    }
    auto& p = instances->pair->loaded;

    p.setStateInformation (data, (int) std::min<std::size_t> (size, 1 << 24));
    check (p);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);

    auto& q = instances->pair->reloaded;
    q.setStateInformation (saved.getData(), (int) saved.getSize());
    check (q);

    for (int i = 0; i < p.getParameters().size(); ++i)
    {
        // Exactly: a saved value must load back unchanged.
        if (! std::equal_to<float>() (p.getParameters()[i]->getValue(), q.getParameters()[i]->getValue()))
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
