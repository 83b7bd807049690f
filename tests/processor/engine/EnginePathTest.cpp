// The frame around the gain computer: look-ahead delay, gains, gain mode, mix and bypass.
#include "tests/support/CaseName.h"
#include "EngineRig.h"

#include <gtest/gtest.h>

using kqtest::EngineProbe;
using kqtest::EngineRig;

namespace
{
constexpr int second = 48000;

// The input delayed by the look-ahead, times a gain.
std::vector<float> delayed (const std::vector<float>& in, int by, float gain = 1.0f)
{
    std::vector<float> out (in.size(), 0.0f);
    for (size_t i = (size_t) by; i < in.size(); ++i)
        out[i] = in[i - (size_t) by] * gain;
    return out;
}

float worstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float worst = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max (worst, std::abs (a[i] - b[i]));
    return worst;
}
} // namespace

struct RateCase
{
    const char* what;
    double rate;
    int lookahead;
};

void PrintTo (const RateCase& c, std::ostream* os) { *os << c.what; }

class LookAhead : public ::testing::TestWithParam<RateCase> {};

TEST_P (LookAhead, AnImpulseComesOutExactlyLookaheadSamplesLater)
{
    EngineRig rig;
    rig.prepare (GetParam().rate);
    EXPECT_EQ (rig.engine.lookahead, GetParam().lookahead);
    EXPECT_EQ (EngineProbe::delaySize (rig.engine), GetParam().lookahead + 1);

    std::vector<float> left (400, 0.0f), right (400, 0.0f);
    left[0] = 1.0f;
    right[0] = -0.5f;
    rig.process (left, right, 100);
    for (int i = 0; i < 400; ++i)
    {
        EXPECT_EQ (left[(size_t) i], i == GetParam().lookahead ? 1.0f : 0.0f) << i;
        EXPECT_EQ (right[(size_t) i], i == GetParam().lookahead ? -0.5f : 0.0f) << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Engine, LookAhead, ::testing::Values (
    RateCase { "44100 Hz rounds 66.15 down", 44100.0, 66 }, RateCase { "48000 Hz", 48000.0, 72 },
    RateCase { "96000 Hz", 96000.0, 144 }, RateCase { "1333 Hz rounds up to 2", 1333.0, 2 },
    RateCase { "999 Hz keeps one sample", 999.0, 1 }, RateCase { "400 Hz keeps one sample", 400.0, 1 }),
    kqtest::NamedByWhat {});

//==============================================================================
struct GainCase
{
    const char* what;
    bool gainModeOn;
    float inputDb, outputDb, expectedDb;
};

void PrintTo (const GainCase& c, std::ostream* os) { *os << c.what; }

class GainMode : public ::testing::TestWithParam<GainCase> {};

// Material above the threshold gets no lift, so only the gain stages act on it.
TEST_P (GainMode, InputGainReachesTheOutputOnlyWhenOff)
{
    const auto& c = GetParam();
    EngineRig rig;
    rig.params.gainModeOn = c.gainModeOn;
    rig.params.inputDb = c.inputDb;
    rig.params.outputDb = c.outputDb;
    rig.prepare();
    const auto in = kqtest::sine (second / 4, 1000.0, -6.0);
    auto left = in, right = in;
    rig.process (left, right);
    const auto expected = delayed (in, rig.engine.lookahead, kqtest::dbToAmp (c.expectedDb));
    EXPECT_LT (worstDifference (left, expected), 2e-6f);
    EXPECT_LT (worstDifference (right, expected), 2e-6f);
}

INSTANTIATE_TEST_SUITE_P (Engine, GainMode, ::testing::Values (
    GainCase { "Link: input +12 divided out", true, 12, 0, 0 },
    GainCase { "Off: input +12 reaches the output", false, 12, 0, 12 },
    GainCase { "Off: input +12 and output -6", false, 12, -6, 6 },
    GainCase { "Link: input -12 divided out, output +3 stays", true, -12, 3, 3 }),
    kqtest::NamedByWhat {});

//==============================================================================
struct StepCase
{
    const char* what;
    bool bypassed;
    float mix;
};

void PrintTo (const StepCase& c, std::ostream* os) { *os << c.what; }

class InputStep : public ::testing::TestWithParam<StepCase> {};

// A jump of the input gain from -24 to +24 dB while the delayed signal carries the old gain:
// the bypassed path and the Link path without lift must still be the plain delayed input.
TEST_P (InputStep, MovingInputGainIsDividedOutExactly)
{
    const auto& c = GetParam();
    EngineRig rig;
    rig.params.bypassed = c.bypassed;
    rig.params.upMix = c.mix;
    rig.params.inputDb = -24.0f;
    rig.prepare();
    const auto in = kqtest::sine (second / 2, 1000.0, -10.0);
    auto left = in, right = in;
    for (int pos = 0; pos < (int) in.size(); pos += 256)
    {
        if (pos == 4096)
            rig.params.inputDb = 24.0f;
        rig.block (left.data() + pos, right.data() + pos, std::min (256, (int) in.size() - pos));
    }
    EXPECT_GT (EngineProbe::current (rig.engine).inputGain, 15.0f);
    const auto expected = delayed (in, rig.engine.lookahead);
    EXPECT_LT (worstDifference (left, expected), 1e-6f) << c.what;
    EXPECT_LT (worstDifference (right, expected), 1e-6f) << c.what;
}

INSTANTIATE_TEST_SUITE_P (Engine, InputStep, ::testing::Values (
    StepCase { "bypassed", true, 1.0f }, StepCase { "Link at mix 0", false, 0.0f }),
    kqtest::NamedByWhat {});

//==============================================================================
struct GlideCase
{
    const char* what;
    int steadyFrames; // at the first gain before the change
    int blockSize;
    double rate;
};

void PrintTo (const GlideCase& c, std::ostream* os) { *os << c.what; }

class InputGlide : public ::testing::TestWithParam<GlideCase> {};

// With gain mode Off and mix 0 the output is the delayed input times the input gain it had when
// it went in, sample by sample, however long the gain stood still before it moved: -6 dB, then
// +9 dB for two seconds (long enough for the glide to settle), then -3 dB.
TEST_P (InputGlide, EachSampleLeavesTheDelayWithItsOwnGain)
{
    const auto& c = GetParam();
    EngineRig rig;
    rig.params.gainModeOn = false;
    rig.params.upMix = 0.0f;
    rig.params.inputDb = -6.0f;
    rig.prepare (c.rate);
    const int settle = (int) (c.rate * 2.0), total = c.steadyFrames + settle + (int) (c.rate * 0.2);
    const auto in = kqtest::noise (total, -10.0, 9);
    auto left = in, right = in;
    for (int pos = 0; pos < total; pos += c.blockSize)
    {
        if (pos >= c.steadyFrames)
            rig.params.inputDb = pos < c.steadyFrames + settle ? 9.0f : -3.0f;
        rig.block (left.data() + pos, right.data() + pos, std::min (c.blockSize, total - pos));
    }

    // The smoothed gain as the engine forms it: e^(0.115129255 dB) in single precision, then one
    // 30 ms step per sample, from the first block whose parameters changed.
    const float step = (float) (1.0 - std::exp (-1.0 / (c.rate * 0.03)));
    float gain = std::exp (0.115129255f * -6.0f);
    std::vector<float> expected ((size_t) total, 0.0f);
    const int lookahead = rig.engine.lookahead;
    for (int i = 0; i < total; ++i)
    {
        const int block = i / c.blockSize * c.blockSize;
        if (block >= c.steadyFrames)
        {
            const float target = std::exp (0.115129255f * (block < c.steadyFrames + settle ? 9.0f : -3.0f));
            gain += step * (target - gain);
        }
        if (i + lookahead < total)
            expected[(size_t) (i + lookahead)] = in[(size_t) i] * gain;
    }
    EXPECT_EQ (left, expected);
    EXPECT_EQ (right, expected);
}

INSTANTIATE_TEST_SUITE_P (Engine, InputGlide, ::testing::Values (
    GlideCase { "steady for a second, blocks of 256", 48000, 256, 48000.0 },
    GlideCase { "steady for 1 ms, blocks of 32", 48, 32, 48000.0 },
    GlideCase { "steady for 10 ms, blocks of 7", 441, 7, 44100.0 },
    GlideCase { "steady for half a second at 8 kHz, blocks of 100", 4000, 100, 8000.0 }),
    kqtest::NamedByWhat {});

//==============================================================================
struct MixCase
{
    const char* what;
    int colour;
    float focus, release, threshold;
};

void PrintTo (const MixCase& c, std::ostream* os) { *os << c.what; }

class MixZero : public ::testing::TestWithParam<MixCase> {};

TEST_P (MixZero, OutputIsTheDelayedInputWhateverTheOtherControls)
{
    const auto& c = GetParam();
    EngineRig rig;
    rig.params.upMix = 0.0f;
    rig.params.colour = c.colour;
    rig.params.upFocus = c.focus;
    rig.params.upRelease = c.release;
    rig.params.upThreshold = c.threshold;
    rig.params.inputDb = 6.0f;
    rig.prepare();
    const auto in = kqtest::concat (kqtest::noise (second / 4, -40.0, 3), kqtest::noise (second / 4, -15.0, 4));
    auto left = in, right = kqtest::noise (second / 2, -30.0, 5);
    const auto inR = right;
    rig.process (left, right);
    EXPECT_LT (worstDifference (left, delayed (in, rig.engine.lookahead)), 1e-7f) << c.what;
    EXPECT_LT (worstDifference (right, delayed (inR, rig.engine.lookahead)), 1e-7f) << c.what;
}

INSTANTIATE_TEST_SUITE_P (Engine, MixZero, ::testing::Values (
    MixCase { "Warm", 0, 30, 1000, -26 }, MixCase { "Bite", 2, 30, 1000, -26 },
    MixCase { "Attack focus, fixed release", 1, -100, 40, -26 }, MixCase { "high threshold", 1, 0, 1000, -6 }),
    kqtest::NamedByWhat {});

//==============================================================================
// Engaging bypass glides to the delayed input along e^(-t / 30 ms); the lift path itself
// is untouched by the glide, so an unbypassed twin gives the processed signal.
TEST (EngineBypass, GlidesWithThirtyMillisecondsBothWays)
{
    EngineRig a, b;
    a.params.upHpf = b.params.upHpf = 0.0f;
    a.prepare();
    b.prepare();
    const auto in = kqtest::sine (2 * second, 1000.0, -36.0);
    auto la = in, ra = in, lb = in, rb = in;
    const int toggle = second, back = second + second / 2;
    for (int pos = 0; pos < (int) in.size(); pos += 480)
    {
        a.params.bypassed = pos >= toggle && pos < back;
        a.block (la.data() + pos, ra.data() + pos, 480);
        b.block (lb.data() + pos, rb.data() + pos, 480);
    }
    const auto dry = delayed (in, a.engine.lookahead);

    // Processed share at sample index j: (out - dry) / (wet - dry), read at a tone peak.
    auto shareNear = [&] (int j)
    {
        size_t best = (size_t) j;
        for (size_t i = (size_t) j - 24; i < (size_t) j; ++i)
            if (std::abs (lb[i] - dry[i]) > std::abs (lb[best] - dry[best]))
                best = i;
        return (la[best] - dry[best]) / (lb[best] - dry[best]);
    };
    EXPECT_NEAR (shareNear (toggle), 1.0f, 1e-3f);
    EXPECT_NEAR (shareNear (toggle + 1440), std::exp (-1.0f), 0.02f);
    EXPECT_LT (shareNear (toggle + 7200), 0.01f);
    EXPECT_GT (shareNear (toggle + 7200), 0.005f);
    EXPECT_GT (shareNear (back + 7200), 0.99f);
    EXPECT_EQ (ra, la);
}
