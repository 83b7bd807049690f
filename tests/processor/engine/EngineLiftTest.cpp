// Steady-state lift of the gain computer, checked against values worked out by hand from
// the knee, range, fade-in and Focus laws.
#include "tests/support/CaseName.h"
#include "EngineRig.h"

#include <gtest/gtest.h>

using kqtest::EngineProbe;
using kqtest::EngineRig;

namespace
{
// Number of samples in one second at 48 kHz; settling lengths below are given as multiples of it.
constexpr int second = 48000;

// The six Params values set before preparation, the peak level of the 1 kHz tone, and the expected
// lift with its own tolerance.
struct LiftCase
{
    const char* what;
    float threshold, floor, range, ratio, focus, hpf;
    double peakDb;
    float expected, tolerance;
};

// Settles a 1 kHz tone and returns the lift it ends with.
float settledLift (EngineRig& rig, double peakDb, int samples = 2 * second)
{
    // The same tone goes to both channels, so linking cannot change the result.
    auto left = kqtest::sine (samples, 1000.0, peakDb);
    auto right = left;
    rig.process (left, right);
    // Reads the lift held after the last sample, by which time the two seconds of tone have let
    // the gain computer settle.
    return EngineProbe::liftDb (rig.engine);
}

void PrintTo (const LiftCase& c, std::ostream* os) { *os << c.what; }
} // namespace

class StaticLift : public ::testing::TestWithParam<LiftCase> {};

TEST_P (StaticLift, SteadyToneSettlesAtTheComputedLift)
{
    const auto& c = GetParam();
    EngineRig rig;
    // These are set before prepare, since preparation takes the parameters from the rig.
    rig.params.upThreshold = c.threshold;
    rig.params.upFloor = c.floor;
    rig.params.upRange = c.range;
    rig.params.upRatio = c.ratio;
    rig.params.upFocus = c.focus;
    rig.params.upHpf = c.hpf;
    rig.prepare();
    EXPECT_NEAR (settledLift (rig, c.peakDb), c.expected, c.tolerance) << c.what;
}

// Defaults: threshold -26, floor -50, range 8, ratio 2 (k = 0.5), Focus Sustain 30.
INSTANTIATE_TEST_SUITE_P (Engine, StaticLift, ::testing::Values (
    LiftCase { "3 dB over the threshold: no lift",          -26, -50, 8, 2.0f, 30, 0, -20, 0.0f, 1e-6f },
    LiftCase { "at the threshold: k * 9 / 12",               -26, -50, 8, 2.0f, 30, 0, -26, 0.375f, 1e-3f },
    LiftCase { "4 dB under: k * e",                          -26, -50, 8, 2.0f, 30, 0, -30, 2.0f, 1e-3f },
    LiftCase { "10 dB under: k * e, below the range knee",   -26, -50, 8, 2.0f, 30, 0, -36, 5.0f, 1e-3f },
    LiftCase { "detector high-pass at 90 Hz barely moves it", -26, -50, 8, 2.0f, 30, 90, -36, 5.0f, 0.03f },
    LiftCase { "14 dB under: inside the range knee",         -26, -50, 8, 2.0f, 30, 0, -40, 6.958333f, 1e-3f },
    LiftCase { "18 dB under: range knee and fade-in",        -26, -50, 8, 2.0f, 30, 0, -44, 6.714844f, 1e-3f },
    LiftCase { "21 dB under: full range, faded in",          -26, -50, 8, 2.0f, 30, 0, -47, 2.53125f, 1e-3f },
    LiftCase { "floor above threshold - 6 sets the start",   -20, -30, 8, 2.0f, 30, 0, -27, 1.107422f, 1e-3f },
    LiftCase { "below the floor's gate-on level",            -20, -30, 8, 2.0f, 30, 0, -29, 0.0f, 1e-6f },
    LiftCase { "static lift of 8 meets the range knee",      -26, -72, 8, 2.0f, 30, 0, -42, 7.625f, 1e-3f },
    LiftCase { "static lift of 10 is limited to the range",  -26, -72, 8, 2.0f, 30, 0, -46, 8.0f, 1e-4f },
    LiftCase { "range 0 lifts nothing",                      -26, -50, 0, 2.0f, 30, 0, -36, 0.0f, 1e-6f },
    LiftCase { "ratio 1.2: k = 1/6",                         -26, -50, 8, 1.2f, 30, 0, -38, 2.0f, 1e-3f },
    LiftCase { "Attack 100 keeps a tenth outside transients", -26, -50, 8, 2.0f, -100, 0, -36, 0.5f, 1e-3f }),
    kqtest::NamedByWhat {});

//==============================================================================
struct GateCase
{
    // A level history and a final level, used to show that the same final level gives a different
    // lift depending on where it came from.
    const char* what;
    double beforeDb; // level held for a second first; 0 means silence
    double levelDb;
    float expected;
};

void PrintTo (const GateCase& c, std::ostream* os) { *os << c.what; }

class GateHysteresis : public ::testing::TestWithParam<GateCase> {};

TEST_P (GateHysteresis, LiftDependsOnWhereTheLevelCameFrom)
{
    const auto& c = GetParam();
    EngineRig rig;
    rig.params.upHpf = 0.0f;
    rig.prepare();
    // Any negative level is played for one second first and its lift discarded; 0 skips this, so
    // the engine comes straight from preparation. With defaults, -49 dB from silence gives 0, but
    // coming from -40 dB it gives 0.34375.
    if (c.beforeDb < 0.0)
        settledLift (rig, c.beforeDb, second);
    // The final level then plays for two seconds before the lift is read.
    EXPECT_NEAR (settledLift (rig, c.levelDb), c.expected, 1e-3f) << c.what;
}

// Defaults: lift start -50, gate on above -48, off below -52.
INSTANTIATE_TEST_SUITE_P (Engine, GateHysteresis, ::testing::Values (
    GateCase { "between the gate levels, from silence", 0, -49, 0.0f },
    GateCase { "between the gate levels, from above", -40, -49, 0.34375f },
    GateCase { "below gate-off, from above", -40, -53, 0.0f },
    GateCase { "just over gate-on, from silence", 0, -47.9, 1.364344f }),
    kqtest::NamedByWhat {});

//==============================================================================
struct HpfCase
{
    // The detector high-pass frequency to try, and the lift a -36 dB DC level should then settle
    // at.
    const char* what;
    float hpf;
    float expected;
};

void PrintTo (const HpfCase& c, std::ostream* os) { *os << c.what; }

class DetectorHighPass : public ::testing::TestWithParam<HpfCase> {};

// A DC level of -36 dB gets the full 5 dB only when the detector filter is bypassed.
TEST_P (DetectorHighPass, FiltersTheDetectorOnlyFromOneHertz)
{
    // With the filter active, DC is removed before detection, so the detector sees nothing and the
    // lift stays at 0.
    EngineRig rig;
    rig.params.upHpf = GetParam().hpf;
    rig.prepare();
    std::vector<float> left (2 * second, kqtest::dbToAmp (-36.0)), right = left;
    rig.process (left, right);
    EXPECT_NEAR (EngineProbe::liftDb (rig.engine), GetParam().expected, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P (Engine, DetectorHighPass, ::testing::Values (
    HpfCase { "off at 0 Hz", 0.0f, 5.0f }, HpfCase { "off below 1 Hz", 0.4f, 5.0f },
    HpfCase { "on at 90 Hz", 90.0f, 0.0f }, HpfCase { "on at 300 Hz", 300.0f, 0.0f }),
    kqtest::NamedByWhat {});

// A nullptr right channel runs the engine as mono. The first block lets the engine take up the
// default 90 Hz; ASSERT ends the test there if it does not.
TEST (EngineDetector, SmallHighPassMovesKeepTheDesign)
{
    EngineRig rig;
    rig.prepare();
    std::vector<float> buf (64, 0.1f);
    rig.block (buf.data(), nullptr, 64);
    ASSERT_EQ (EngineProbe::detectorHpfFreq (rig.engine), 90.0f);
    const kq::Biquad designed = EngineProbe::detectorHpf (rig.engine);

    // A move of 0.4 Hz leaves the stored frequency and every checked coefficient bit-identical,
    // while the 1 Hz move below redesigns. Together they bracket how large a change must be to
    // trigger a new design.
    rig.params.upHpf = 90.4f;
    rig.block (buf.data(), nullptr, 64);
    EXPECT_EQ (EngineProbe::detectorHpfFreq (rig.engine), 90.0f);
    EXPECT_EQ (EngineProbe::detectorHpf (rig.engine).b0, designed.b0);
    EXPECT_EQ (EngineProbe::detectorHpf (rig.engine).a1, designed.a1);
    EXPECT_EQ (EngineProbe::detectorHpf (rig.engine).a2, designed.a2);

    rig.params.upHpf = 91.0f;
    rig.block (buf.data(), nullptr, 64);
    EXPECT_EQ (EngineProbe::detectorHpfFreq (rig.engine), 91.0f);
    EXPECT_NE (EngineProbe::detectorHpf (rig.engine).a1, designed.a1);
}

TEST (EngineDetector, SilenceLetsTheLiftDecayToExactlyZero)
{
    EngineRig rig;
    rig.prepare();
    // One second of -36 dB tone, then two seconds of exact zeros.
    auto left = kqtest::concat (kqtest::sine (second, 1000.0, -36.0), std::vector<float> (2 * second, 0.0f));
    auto right = left;
    rig.process (left, right);
    // Exact zero rather than a small residue, with the gate shut and the level reading resting at
    // -120.
    EXPECT_EQ (EngineProbe::liftDb (rig.engine), 0.0f);
    EXPECT_FALSE (EngineProbe::gateOpen (rig.engine));
    EXPECT_EQ (EngineProbe::level (rig.engine), -120.0f);
    // The last 4800 samples (0.1 s) must be below 1e-30.
    EXPECT_LT (kqtest::peakOf (left, left.size() - 4800, left.size()), 1e-30f);
}

struct LinkCase
{
    const char* what;
    double leftDb, rightDb;
};

void PrintTo (const LinkCase& c, std::ostream* os) { *os << c.what; }

class LinkedDetector : public ::testing::TestWithParam<LinkCase> {};

// The loud channel decides the lift and the quiet channel gets the same 5 dB.
TEST_P (LinkedDetector, BothChannelsGetTheLouderChannelsLift)
{
    // The high-pass is off so the 1 kHz tone reaches the detector unfiltered.
    EngineRig rig;
    rig.params.upHpf = 0.0f;
    rig.prepare();
    auto left = kqtest::sine (2 * second, 1000.0, GetParam().leftDb);
    auto right = kqtest::sine (2 * second, 1000.0, GetParam().rightDb);
    const auto inL = left, inR = right;
    rig.process (left, right);
    // The gain is measured over the last 4800 samples as the ratio of output peak to input peak.
    // The look-ahead delay only shifts a steady tone, so the two peaks line up.
    const size_t from = left.size() - 4800, to = left.size();
    const double gainL = 20.0 * std::log10 (kqtest::peakOf (left, from, to) / kqtest::peakOf (inL, from, to));
    const double gainR = 20.0 * std::log10 (kqtest::peakOf (right, from, to) / kqtest::peakOf (inR, from, to));
    // 5 dB is a peak ratio of about 1.778. The -70 dB channel gets it too, although that level
    // lies far below the default gate-off level of -52.
    EXPECT_NEAR (gainL, 5.0, 1e-3);
    EXPECT_NEAR (gainR, 5.0, 1e-3);
}

INSTANTIATE_TEST_SUITE_P (Engine, LinkedDetector, ::testing::Values (
    LinkCase { "left louder", -36, -70 }, LinkCase { "right louder", -70, -36 }),
    kqtest::NamedByWhat {});

TEST (EngineDetector, MonoSeesItsOneChannelTwice)
{
    // Half a second of -40 dB noise, then half a second of -20 dB noise, with different seeds.
    auto input = kqtest::concat (kqtest::noise (24000, -40.0, 7), kqtest::noise (24000, -20.0, 8));
    EngineRig mono, stereo;
    mono.prepare();
    stereo.prepare();
    auto m = input, l = input, r = input;
    mono.process (m, nullptr);
    stereo.process (l, r);
    // The mono output must be bit-identical to the left output of a stereo run whose two channels
    // are equal.
    EXPECT_EQ (m, l);
    EXPECT_NE (m, input); // the quiet half was lifted
}

// Long digital silence: the detector comes to rest, but the release law keeps running and
// settles at the rate that silence aims at (crest measure unavailable, v = 0.5: 70 dB/s).
TEST (EngineDetector, LongSilenceSettlesTheReleaseRateAtSilencesAim)
{
    EngineRig rig;
    rig.prepare();
    // One second of dense noise, a little louder on the left, to pull the release rate down before
    // the silence starts.
    auto left = kqtest::noise (second, -20.0, 31), right = kqtest::noise (second, -24.0, 32);
    rig.process (left, right);
    EXPECT_LT (EngineProbe::autoRiseRate (rig.engine), 40.0f); // dense noise aims at 20 dB/s

    std::vector<float> l (second, 0.0f), r (second, 0.0f);
    // The buffers are refilled with zeros each second because process writes its output into them
    // in place.
    for (int s = 0; s < 30; ++s)
    {
        std::fill (l.begin(), l.end(), 0.0f);
        std::fill (r.begin(), r.end(), 0.0f);
        rig.process (l, r);
    }
    EXPECT_NEAR (EngineProbe::autoRiseRate (rig.engine), 70.0f, 1e-3f);
    // The hold counter is full again, as before any material.
    EXPECT_EQ (EngineProbe::holdLeft (rig.engine), EngineProbe::holdSamples (rig.engine));
    // 1 s of noise plus 30 s of silence is 31 × 48000 = 1,488,000 samples counted since
    // preparation.
    EXPECT_EQ (EngineProbe::cadence (rig.engine), 31u * second);
    EXPECT_EQ (EngineProbe::liftDb (rig.engine), 0.0f);
    EXPECT_EQ (l, std::vector<float> (second, 0.0f));
}

struct SpikeCase
{
    const char* what;
    float spike;    // on channel 0
    int samples;    // how many samples of it
    // Input gain in dB, applied in the +24 dB row.
    float inputDb;
};

void PrintTo (const SpikeCase& c, std::ostream* os) { *os << c.what; }

class SpikeThenSilence : public ::testing::TestWithParam<SpikeCase> {};

// A spike near the float's limit in quiet noise, then long digital silence: the followers forget
// the spike, so the release law settles at silence's aim as after any material, and the detector
// comes to rest (which clears its high-pass state), so that silence costs little again.
TEST_P (SpikeThenSilence, ReleaseRateSettlesAndTheDetectorRests)
{
    const auto& c = GetParam();
    EngineRig rig;
    rig.params.inputDb = c.inputDb;
    rig.prepare();
    // Offsets the noise so that, after the input gain, it sits at -40 dB; +24 dB of gain gives
    // noise written at -64 dB.
    const double quietDb = -40.0 - c.inputDb;
    auto left = kqtest::noise (second, quietDb, 41), right = kqtest::noise (second, quietDb, 42);
    // The spike replaces left-channel samples starting at the half-second mark; the right channel
    // keeps plain noise.
    std::fill_n (left.begin() + second / 2, c.samples, c.spike);
    rig.process (left, right);

    std::vector<float> l (second, 0.0f), r (second, 0.0f);
    for (int s = 0; s < 30; ++s)
    {
        std::fill (l.begin(), l.end(), 0.0f);
        std::fill (r.begin(), r.end(), 0.0f);
        rig.process (l, r);
    }
    EXPECT_NEAR (EngineProbe::autoRiseRate (rig.engine), 70.0f, 1e-3f);
    EXPECT_EQ (EngineProbe::liftDb (rig.engine), 0.0f);
    const auto& hpf = EngineProbe::detectorHpf (rig.engine);
    // Both channels' high-pass state must be exactly zero, including the right channel, which
    // never carried the spike.
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (hpf.s1[ch], 0.0f) << "channel " << ch;
        EXPECT_EQ (hpf.s2[ch], 0.0f) << "channel " << ch;
    }
}

// In the +24 dB row, 1.7e38 times the input gain of about 15.85 lies beyond the largest float,
// about 3.4e38.
INSTANTIATE_TEST_SUITE_P (Engine, SpikeThenSilence, ::testing::Values (
    SpikeCase { "one sample of 3e38", 3e38f, 1, 0.0f },
    SpikeCase { "one block of 1.7e38 at input +24 dB", 1.7e38f, 512, 24.0f },
    SpikeCase { "one sample of 3e21", 3e21f, 1, 0.0f },
    SpikeCase { "one block of -3e21", -3e21f, 512, 0.0f }),
    kqtest::NamedByWhat {});
