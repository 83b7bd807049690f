// The LV2 host's bypass (the enabled port) through the built LV2: it bypasses whenever the host
// turns it off, and a port the host leaves alone sends the plug-in's bypass parameter back to the
// host only when the port actually moved it, not on every block.
#include "BuiltPlugin.h"
#include "tests/support/CaseName.h"
#include "tools/host/Signals.h"

#include <atomic>
#include <cmath>
#include <optional>
#include <ostream>
#include <vector>

using kqhost::Format;

namespace
{
// Counts what the host hears about one parameter: values the plug-in sends back and the host's own.
class ChangeCounter final : public juce::AudioProcessorParameter::Listener
{
public:
    explicit ChangeCounter (juce::AudioProcessorParameter& p) : param (p) { param.addListener (this); }
    ~ChangeCounter() override { param.removeListener (this); }

    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool) override {}

    std::atomic<int> changes { 0 };

private:
    juce::AudioProcessorParameter& param;
};

// A stretch of blocks with the enabled port held on or off. `hostSetsBypass` first sets the
// plug-in's own bypass parameter from the host (a patch message) to the opposite of the port.
struct Stretch
{
    bool portOn;
    bool hostSetsBypass = false;
};

struct EnableCase
{
    const char* what;
    std::vector<Stretch> stretches;
    int expectedChanges; // bypass values the host hears over the whole run
};

const EnableCase enableCases[] = {
    { "port left on: nothing goes back to the host", { { true } }, 0 },
    { "port off from the first block: bypassed, one change", { { false } }, 1 },
    { "port turned off and on again: one change each way", { { true }, { false }, { true } }, 2 },
    // The host's own change and the port's correction on the next block.
    { "host sets the bypass parameter while the port stays on: the port wins", { { true }, { true, true } }, 2 },
    { "host clears the bypass parameter while the port stays off: the port wins", { { false }, { false, true } }, 3 },
};

void PrintTo (const EnableCase& c, std::ostream* os)
{
    *os << c.what;
}

class Lv2EnablePort : public ::testing::TestWithParam<EnableCase>
{
};

TEST_P (Lv2EnablePort, BypassesWhenOffAndReportsOnlyChanges)
{
    const auto& c = GetParam();
    constexpr double rate = 48000.0;
    // Small blocks: the per-block work is what this is about.
    constexpr int block = 32;
    constexpr double stretchSeconds = 2.0;
    // At -36 dBFS peak the defaults lift the tone by 5 dB; bypassed it passes unchanged.
    constexpr double liftDb = 5.0;

    auto host = e2e::loadPrepared (Format::lv2, rate, block);
    ASSERT_NE (host, nullptr);

    // The plug-in's own bypass parameter as the host sees it, not the host's enabled port.
    auto* bypass = host->findParameter ("bypass");
    ASSERT_NE (bypass, nullptr);
    ASSERT_NE (bypass, host->getInstance().getBypassParameter());
    ChangeCounter counter (*bypass);

    const auto channels = host->getNumInputChannels();
    const auto tone = kqhost::makeTone (1000.0, -36.0, stretchSeconds, rate, channels);
    const auto length = tone.getNumSamples();
    juce::AudioBuffer<float> out (channels, length);
    juce::AudioBuffer<float> buffer (channels, block);

    for (size_t s = 0; s < c.stretches.size(); ++s)
    {
        const auto& stretch = c.stretches[s];
        SCOPED_TRACE ("stretch " + std::to_string (s + 1) + (stretch.portOn ? ", port on" : ", port off"));

        if (stretch.hostSetsBypass)
        {
            ASSERT_TRUE (host->setNormalised ("bypass", stretch.portOn ? 1.0f : 0.0f));
        }

        for (int pos = 0; pos < length; pos += block)
        {
            const auto n = juce::jmin (block, length - pos);
            buffer.setSize (channels, n, false, false, true);
            for (int ch = 0; ch < channels; ++ch)
                buffer.copyFrom (ch, 0, tone, ch, pos, n);
            host->process (buffer, ! stretch.portOn);
            for (int ch = 0; ch < channels; ++ch)
                out.copyFrom (ch, pos, buffer, ch, 0, n);
        }

        EXPECT_EQ (bypass->getValue(), stretch.portOn ? 0.0f : 1.0f);

        // The settled gain over the stretch's last half second.
        const auto settled = (int) (0.5 * rate);
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto gain = kqhost::rmsDb (out, ch, length - settled, settled)
                              - kqhost::rmsDb (tone, ch, length - settled, settled);
            EXPECT_NEAR (gain, stretch.portOn ? liftDb : 0.0, 0.05) << "channel " << ch;
        }
    }

    EXPECT_EQ (counter.changes.load(), c.expectedChanges);
}

INSTANTIATE_TEST_SUITE_P (Runs, Lv2EnablePort, ::testing::ValuesIn (enableCases),
                          [] (const auto& info) { return kqtest::caseName (info.param.what); });
} // namespace
