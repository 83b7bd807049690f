// What preparation leaves: filter designs, glide start, Character weights, resets.
#include "tests/support/CaseName.h"
#include "EngineRig.h"

#include <complex>
#include <gtest/gtest.h>

using kqtest::EngineProbe;
using kqtest::EngineRig;

namespace
{
// |H(e^jw)| of a section at freq.
double magnitude (const kq::Biquad& f, double freq, double rate)
{
    // z^-1 on the unit circle is e^(-jω), with ω = 2π·freq/rate.
    const std::complex<double> z1 = std::polar (1.0, -6.283185307179586 * freq / rate);
    // Evaluates (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2), taking a0 as 1, with every
    // coefficient widened to double.
    const auto num = (double) f.b0 + (double) f.b1 * z1 + (double) f.b2 * z1 * z1;
    const auto den = 1.0 + (double) f.a1 * z1 + (double) f.a2 * z1 * z1;
    return std::abs (num / den);
}

// 1/1.4142 is about 0.7071, or -3 dB.
const double cutoffGain = 1.0 / 1.4142;             // low- and high-pass at their corner
const double peakGain = std::pow (10.0, 4.0 / 20.0); // +4 dB at the peak's centre
// The DC row squares this value to get the shelf's full 2.5 dB.
const double shelfMidGain = std::pow (10.0, 1.25 / 20.0); // half the shelf's 2.5 dB at its corner
} // namespace

struct DesignCase
{
    const char* what;
    double rate;
    // Probe accessor chosen per row, so one test body can check several of the engine's filters.
    const kq::Biquad& (*filter) (const kq::Engine&);
    double freq, expected;
    bool isPeak;
};

void PrintTo (const DesignCase& c, std::ostream* os) { *os << c.what; }

class FilterDesign : public ::testing::TestWithParam<DesignCase> {};

TEST_P (FilterDesign, SitsAtItsFrequency)
{
    const auto& c = GetParam();
    kq::Engine engine;
    engine.prepare (c.rate, kq::Params {});
    const kq::Biquad& f = c.filter (engine);
    EXPECT_NEAR (magnitude (f, c.freq, c.rate), c.expected, 2e-4);
    // Beating the magnitude 1% to either side shows that the maximum sits at freq, not just that
    // the curve passes through +4 dB there.
    if (c.isPeak)
    {
        EXPECT_GT (magnitude (f, c.freq, c.rate), magnitude (f, c.freq * 0.99, c.rate));
        EXPECT_GT (magnitude (f, c.freq, c.rate), magnitude (f, c.freq * 1.01, c.rate));
    }
}

// At 8 and 6 kHz the low-pass corner moves to 3600 and 2700 Hz (0.45 of each rate), and at 6 kHz
// the peak moves to 2400 Hz, keeping them below half the rate.
INSTANTIATE_TEST_SUITE_P (Engine, FilterDesign, ::testing::Values (
    DesignCase { "Warm low-pass corner at 4200 Hz, 48 kHz", 48000, &EngineProbe::warmLowPass, 4200, cutoffGain, false },
    DesignCase { "Bite peak centre at 2800 Hz, 48 kHz", 48000, &EngineProbe::bitePeak, 2800, peakGain, true },
    DesignCase { "Warm shelf half gain at 220 Hz, 48 kHz", 48000, &EngineProbe::warmShelf, 220, shelfMidGain, false },
    DesignCase { "Warm shelf full gain at DC, 48 kHz", 48000, &EngineProbe::warmShelf, 0, shelfMidGain * shelfMidGain, false },
    DesignCase { "Bite high-pass corner at 350 Hz, 48 kHz", 48000, &EngineProbe::biteHighPass, 350, cutoffGain, false },
    DesignCase { "Warm low-pass corner at 3600 Hz, 8 kHz", 8000, &EngineProbe::warmLowPass, 3600, cutoffGain, false },
    DesignCase { "Bite peak centre at 2800 Hz, 8 kHz", 8000, &EngineProbe::bitePeak, 2800, peakGain, true },
    DesignCase { "Warm low-pass corner at 2700 Hz, 6 kHz", 6000, &EngineProbe::warmLowPass, 2700, cutoffGain, false },
    DesignCase { "Bite peak centre at 2400 Hz, 6 kHz", 6000, &EngineProbe::bitePeak, 2400, peakGain, true }),
    kqtest::NamedByWhat {});

TEST (EnginePrepare, StartsWithoutAGlide)
{
    kq::Params p;
    p.inputDb = 6.0f;
    p.outputDb = -3.0f;
    p.upMix = 0.5f;
    p.colour = 0;
    p.bypassed = true;
    p.gainModeOn = false;
    kq::Engine e;
    e.prepare (44100.0, p);
    const kq::Smoothed& current = EngineProbe::current (e);
    const kq::Smoothed& target = EngineProbe::target (e);
    // Reads the first seven floats from inputGain onward, field by field, so that every glide
    // starts at its target.
    const float* cur = &current.inputGain;
    const float* tgt = &target.inputGain;
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (cur[i], tgt[i]) << i;
    // 10^(6/20) is 1.995262 and 10^(-3/20) is 0.707946.
    EXPECT_NEAR (current.inputGain, 1.995262f, 1e-5f);
    EXPECT_NEAR (current.outputGain, 0.707946f, 1e-5f);
    EXPECT_EQ (current.mix, 0.5f);
    // bypassed = true starts the blend at its end value, and colour 0 starts the warm weight at 1.
    EXPECT_EQ (current.bypassBlend, 1.0f);
    EXPECT_EQ (current.warm, 1.0f);
    // Gain mode Off is stored as 0.0f.
    EXPECT_EQ (EngineProbe::gainModeOn (e), 0.0f);
}

struct WeightCase
{
    const char* what;
    int colour;
    float warm, neutral, bite;
};

void PrintTo (const WeightCase& c, std::ostream* os) { *os << c.what; }

class CharacterWeights : public ::testing::TestWithParam<WeightCase> {};

TEST_P (CharacterWeights, OutOfRangeValuesTakeTheNearestEnd)
{
    kq::Params p;
    p.colour = GetParam().colour;
    kq::Engine e;
    e.prepare (48000.0, p);
    // Exact weights: -1 clamps to Warm and 5 clamps to Bite.
    EXPECT_EQ (EngineProbe::target (e).warm, GetParam().warm);
    EXPECT_EQ (EngineProbe::target (e).neutral, GetParam().neutral);
    EXPECT_EQ (EngineProbe::target (e).bite, GetParam().bite);
}

INSTANTIATE_TEST_SUITE_P (Engine, CharacterWeights, ::testing::Values (
    WeightCase { "-1 is Warm", -1, 1, 0, 0 }, WeightCase { "0 is Warm", 0, 1, 0, 0 },
    WeightCase { "1 is Neutral", 1, 0, 1, 0 }, WeightCase { "2 is Bite", 2, 0, 0, 1 },
    WeightCase { "5 is Bite", 5, 0, 0, 1 }),
    kqtest::NamedByWhat {});

struct MixValueCase
{
    const char* what;
    float upMix, mix;
};

void PrintTo (const MixValueCase& c, std::ostream* os) { *os << c.what; }

class MixValue : public ::testing::TestWithParam<MixValueCase> {};

TEST_P (MixValue, IsClampedToTheUnitRange)
{
    kq::Params p;
    p.upMix = GetParam().upMix;
    kq::Engine e;
    e.prepare (48000.0, p);
    // The prepared mix takes upMix clamped to [0, 1]: -0.5 gives 0 and 3 gives 1.
    EXPECT_EQ (EngineProbe::current (e).mix, GetParam().mix);
}

INSTANTIATE_TEST_SUITE_P (Engine, MixValue, ::testing::Values (
    MixValueCase { "full", 1.0f, 1.0f }, MixValueCase { "a quarter", 0.25f, 0.25f },
    MixValueCase { "negative gives 0", -0.5f, 0.0f }, MixValueCase { "above 1 gives 1", 3.0f, 1.0f }),
    kqtest::NamedByWhat {});

// Preparing again forgets everything: the engine then behaves exactly like a new one.
TEST (EnginePrepare, PreparingAgainResetsEveryFollower)
{
    auto stimulus = kqtest::concat (kqtest::noise (30000, -45.0, 11), kqtest::sine (30000, 700.0, -20.0));
    EngineRig used, fresh;
    used.params.colour = fresh.params.colour = 2;
    // Used at 44.1 kHz and then re-prepared at 48 kHz, so the reset also covers a rate change.
    used.prepare (44100.0);
    auto l = stimulus, r = stimulus;
    used.process (l, r);
    used.prepare (48000.0);
    fresh.prepare (48000.0);
    EXPECT_EQ (used.engine.learnBins, fresh.engine.learnBins);
    EXPECT_EQ (EngineProbe::cadence (used.engine), 0u);

    // The right channel gets fresh noise, 60000 samples long to match the stimulus.
    auto l1 = stimulus, r1 = kqtest::noise (60000, -40.0, 12), l2 = l1, r2 = r1;
    used.process (l1, r1);
    fresh.process (l2, r2);
    // Exact equality: any state that survived preparation would make the outputs differ.
    EXPECT_EQ (l1, l2);
    EXPECT_EQ (r1, r2);
}

// At rates no host offers, band edges above half the rate would make sections unstable.
TEST (EnginePrepare, TinyRatesStayStable)
{
    // Half of these rates is 150, 250 and 450 Hz. That puts the 300 Hz high-pass and the Character
    // bands at or above half the rate.
    for (double rate : { 300.0, 500.0, 900.0 })
    {
        EngineRig rig;
        rig.params.colour = 0;
        rig.params.upHpf = 300.0f;
        rig.prepare (rate);
        auto l = kqtest::noise (20000, -40.0, 1), r = kqtest::noise (20000, -40.0, 2);
        // Switching colour after prepare sends the change through the block path rather than
        // through preparation.
        rig.params.colour = 2;
        rig.process (l, r);
        // With noise at -40 dB, a peak reaching 1.0 would mean some section had grown instead of
        // staying stable.
        EXPECT_LT (std::max (kqtest::peakOf (l, 0, l.size()), kqtest::peakOf (r, 0, r.size())), 1.0f) << rate;
    }
}
