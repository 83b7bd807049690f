// Audio through the built VST3 and LV2: latency, bus layouts and the lift a steady tone gets.
#include "BuiltPlugin.h"

#include <ostream>
#include "tools/host/Signals.h"

#include <cmath>

using kqhost::Format;

namespace
{
// Gain in dB over the last `settledSeconds` of a latency-compensated render, channel by channel.
std::vector<double> settledGainsDb (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out,
                                    double rate, double settledSeconds)
{
    std::vector<double> gains;
    // For example, 0.5 s at 48000 Hz is 24000 samples, so a 2 s tone of 96000 samples is measured
    // from sample 72000 on, after attack and release have settled.
    const auto length = (int) std::lround (settledSeconds * rate);
    // The window is taken from the input's length, so the output must be at least as long; renders
    // here use latency compensation, so the same window lines up in both buffers.
    const auto start = in.getNumSamples() - length;
    // An output channel with no matching input channel is compared against the last input channel,
    // so a mono input still measures a stereo output.
    for (int c = 0; c < out.getNumChannels(); ++c)
        gains.push_back (kqhost::rmsDb (out, c, start, length)
                         - kqhost::rmsDb (in, juce::jmin (c, in.getNumChannels() - 1), start, length));
    return gains;
}

// --- Latency -------------------------------------------------------------------------------------

struct RateCase
{
    double rate;
    // The expected latency in samples: 66, 72 and 144 are each about 1.5 ms at their rate (44100 ×
    // 0.0015 = 66.15).
    int lookahead;
};

std::ostream& operator<< (std::ostream& os, const RateCase& c)
{
    return os << c.rate << " Hz";
}

class HostLatency : public ::testing::TestWithParam<std::tuple<Format, RateCase>>
{
};

TEST_P (HostLatency, ReportsTheLookAheadAndDelaysTheAudioByIt)
{
    const auto [format, c] = GetParam();
    auto host = e2e::loadPrepared (format, c.rate, 256);
    ASSERT_NE (host, nullptr);

    EXPECT_EQ (host->getLatencySamples(), c.lookahead);

    // A click comes out exactly `latency` samples later, processed and under the host's bypass.
    for (const bool bypassed : { false, true })
    {
        SCOPED_TRACE (bypassed ? "bypassed" : "processing");
        // Prepared again on each pass so the bypassed render does not start from what the
        // processing render left in the plug-in.
        host->prepare (c.rate, 256);
        // 2048 samples is far more than the largest lookahead of 144, so the delayed click always
        // falls inside the buffer.
        juce::AudioBuffer<float> click (host->getNumInputChannels(), 2048);
        click.clear();
        for (int ch = 0; ch < click.getNumChannels(); ++ch)
            click.setSample (ch, 0, 0.5f);

        // The false flag turns off latency compensation, which leaves the delay visible in the
        // output.
        const auto result = host->render (click, false, bypassed);
        EXPECT_EQ (result.latencySamples, c.lookahead);
        for (int ch = 0; ch < result.output.getNumChannels(); ++ch)
        {
            // Stays -1 when a channel never rises above 1e-6, and the check below then fails.
            int first = -1;
            for (int i = 0; i < result.output.getNumSamples() && first < 0; ++i)
                if (std::abs (result.output.getSample (ch, i)) > 1.0e-6f)
                    first = i;
            EXPECT_EQ (first, c.lookahead) << "channel " << ch;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, HostLatency,
                          ::testing::Combine (::testing::Values (Format::vst3, Format::lv2),
                                              ::testing::Values (RateCase { 44100.0, 66 }, RateCase { 48000.0, 72 },
                                                                 RateCase { 96000.0, 144 })),
                          [] (const auto& info)
                          {
                              // Gives names such as VST3_44100.
                              return e2e::formatName (std::get<0> (info.param)) + "_"
                                     + std::to_string ((int) std::get<1> (info.param).rate);
                          });

// --- Bus layouts (VST3 hosts choose them; LV2 offers stereo only) ---------------------------------

struct LayoutCase
{
    const char* name;
    juce::AudioChannelSet in, out;
    bool accepted;
};

std::ostream& operator<< (std::ostream& os, const LayoutCase& c)
{
    return os << c.name;
}

class Vst3Layouts : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P (Vst3Layouts, AcceptsOnlyMatchingMonoOrStereo)
{
    const auto& c = GetParam();
    auto host = e2e::load (Format::vst3);
    ASSERT_NE (host, nullptr);
    // Only asks whether the layout would be accepted; the instance keeps its own layout.
    EXPECT_EQ (host->supportsLayout (c.in, c.out), c.accepted);
}

INSTANTIATE_TEST_SUITE_P (
    Layouts, Vst3Layouts,
    ::testing::Values (LayoutCase { "MonoToMono", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), true },
                       LayoutCase { "StereoToStereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true },
                       LayoutCase { "StereoToMono", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false },
                       LayoutCase { "MonoToStereo", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false },
                       LayoutCase { "Surround51", juce::AudioChannelSet::create5point1(),
                                    juce::AudioChannelSet::create5point1(), false },
                       LayoutCase { "Quad", juce::AudioChannelSet::quadraphonic(), juce::AudioChannelSet::quadraphonic(),
                                    false }),
    [] (const auto& info) { return std::string (info.param.name); });

// --- The lift of a steady tone ---------------------------------------------------------------------

struct LiftCase
{
    const char* name;
    double levelDb; // peak level of the 1 kHz tone
    std::vector<std::pair<const char*, const char*>> settings;
    bool hostBypass;
    double expectedDb;
    double toleranceDb;
};

// The default up threshold is -26 dB, so a -36 dB tone sits 10 dB under it, and ratio 2 gives the
// 5 dB lift. With the detector filter on, the measured level moves slightly, which is why Defaults
// has a looser tolerance than NoDetectorFilter.
const LiftCase liftCases[] = {
    // e = 10 dB under the threshold at ratio 2: 5 dB, below the range knee (6.5 dB).
    { "Defaults", -36.0, {}, false, 5.0, 0.05 },
    // Without the detector filter the level is exactly the tone's peak.
    { "NoDetectorFilter", -36.0, { { "upHpf", "0" } }, false, 5.0, 0.002 },
    // At the threshold the knee gives k * 9 / 12.
    { "AtThreshold", -26.0, { { "upHpf", "0" } }, false, 0.375, 0.002 },
    { "LoudTone", -20.0, {}, false, 0.0, 0.001 },
    // Below the floor nothing is lifted.
    { "UnderTheFloor", -56.0, {}, false, 0.0, 0.001 },
    { "NoRange", -36.0, { { "upRange", "0" } }, false, 0.0, 0.001 },
    { "NoMix", -36.0, { { "upMix", "0" } }, false, 0.0, 0.001 },
    { "CompressorOff", -36.0, { { "compress", "0" } }, false, 0.0, 0.001 },
    { "HostBypass", -36.0, {}, true, 0.0, 0.001 },
    // Input gain drives the detector but, with gain mode on, not the output: -32 + 12 dB is loud.
    { "InputGainLinked", -32.0, { { "input", "12" } }, false, 0.0, 0.001 },
    { "InputGainReachesOutputWithGainModeOff", -32.0, { { "input", "12" }, { "gainMode", "Off" } }, false, 12.0, 0.01 },
    { "OutputGain", -20.0, { { "output", "-6" } }, false, -6.0, 0.01 },
};

std::ostream& operator<< (std::ostream& os, const LiftCase& c)
{
    return os << c.name;
}

class HostLift : public ::testing::TestWithParam<std::tuple<Format, LiftCase>>
{
};

TEST_P (HostLift, SettledGainOfA1kHzTone)
{
    const auto& [format, c] = GetParam();
    constexpr double rate = 48000.0;
    auto host = e2e::loadPrepared (format, rate, 512);
    ASSERT_NE (host, nullptr);

    juce::String error;
    // The settings are applied after preparation and before the render, so they act on a prepared
    // instance.
    for (const auto& [id, value] : c.settings)
        ASSERT_TRUE (host->setParameter (id, value, error)) << error;

    const auto tone = kqhost::makeTone (1000.0, c.levelDb, 2.0, rate, host->getNumInputChannels());
    // The true flag asks for latency compensation, so settledGainsDb compares aligned input and
    // output.
    const auto result = host->render (tone, true, c.hostBypass);
    ASSERT_EQ (result.output.getNumSamples(), tone.getNumSamples());
    // The default instance is stereo, whatever input channel count the tone was made with.
    ASSERT_EQ (result.output.getNumChannels(), 2);

    for (const auto gain : settledGainsDb (tone, result.output, rate, 0.5))
        EXPECT_NEAR (gain, c.expectedDb, c.toleranceDb);
}

// Gives names such as LV2_NoRange.
INSTANTIATE_TEST_SUITE_P (Tones, HostLift,
                          ::testing::Combine (::testing::Values (Format::vst3, Format::lv2), ::testing::ValuesIn (liftCases)),
                          [] (const auto& info)
                          { return e2e::formatName (std::get<0> (info.param)) + "_" + std::get<1> (info.param).name; });

TEST (HostMono, AMonoVst3InstanceLiftsItsOneChannel)
{
    auto host = e2e::load (Format::vst3);
    ASSERT_NE (host, nullptr);
    // The layout is set before prepare; the channel counts are checked only after preparation has
    // applied it.
    ASSERT_TRUE (host->setLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono()));
    host->prepare (48000.0, 480);
    ASSERT_EQ (host->getNumInputChannels(), 1);
    ASSERT_EQ (host->getNumOutputChannels(), 1);
    // 72 samples at 48000 Hz, the same as the stereo RateCase.
    EXPECT_EQ (host->getLatencySamples(), 72);

    juce::String error;
    // With the detector filter off, the expected 5 dB holds to 0.002, the same as the
    // NoDetectorFilter case.
    ASSERT_TRUE (host->setParameter ("upHpf", "0", error)) << error;
    const auto tone = kqhost::makeTone (1000.0, -36.0, 2.0, 48000.0, 1);
    const auto result = host->render (tone);
    ASSERT_EQ (result.output.getNumChannels(), 1);
    // at (0) throws on an empty result instead of reading past the end.
    EXPECT_NEAR (settledGainsDb (tone, result.output, 48000.0, 0.5).at (0), 5.0, 0.002);
}
} // namespace

namespace
{
class HostPreparation : public ::testing::TestWithParam<Format>
{
};

// A DAW sets up a plug-in before it starts the transport, and prepares it again when the sample
// rate changes: values set before either preparation must still act on the audio.
TEST_P (HostPreparation, ValuesSetBeforePreparingStillApply)
{
    auto host = e2e::load (GetParam());
    ASSERT_NE (host, nullptr);

    juce::String error;
    // One value is set before the first preparation and one between the two, so both orders a DAW
    // uses are covered.
    ASSERT_TRUE (host->setParameter ("upRange", "0", error)) << error;
    host->prepare (48000.0, 512);
    ASSERT_TRUE (host->setParameter ("output", "-6", error)) << error;
    host->prepare (44100.0, 512);

    const auto tone = kqhost::makeTone (1000.0, -36.0, 2.0, 44100.0, host->getNumInputChannels());
    const auto result = host->render (tone);
    // 66 samples is the lookahead at 44100 Hz, so the second preparation's rate took effect.
    EXPECT_EQ (result.latencySamples, 66);
    // With upRange at 0 there is no lift, so only the -6 dB output gain remains.
    for (const auto gain : settledGainsDb (tone, result.output, 44100.0, 0.5))
        EXPECT_NEAR (gain, -6.0, 0.01); // no lift, output gain -6 dB
}

INSTANTIATE_TEST_SUITE_P (Formats, HostPreparation, ::testing::Values (Format::vst3, Format::lv2), e2e::paramName);
} // namespace
