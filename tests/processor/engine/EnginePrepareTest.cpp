// What preparation leaves: filter designs, glide start, Character weights, resets.
#include "EngineRig.h"

#include <complex>
#include <gtest/gtest.h>

using kqtest::EngineRig;

namespace
{
// |H(e^jw)| of a section at freq.
double magnitude (const kq::Biquad& f, double freq, double rate)
{
    const std::complex<double> z1 = std::polar (1.0, -6.283185307179586 * freq / rate);
    const auto num = (double) f.b0 + (double) f.b1 * z1 + (double) f.b2 * z1 * z1;
    const auto den = 1.0 + (double) f.a1 * z1 + (double) f.a2 * z1 * z1;
    return std::abs (num / den);
}

const double cutoffGain = 1.0 / 1.4142;             // low- and high-pass at their corner
const double peakGain = std::pow (10.0, 4.0 / 20.0); // +4 dB at the peak's centre
const double shelfMidGain = std::pow (10.0, 1.25 / 20.0); // half the shelf's 2.5 dB at its corner
} // namespace

struct DesignCase
{
    double rate;
    kq::Biquad kq::Engine::*filter;
    double freq, expected;
    bool isPeak;
};

class FilterDesign : public ::testing::TestWithParam<DesignCase> {};

TEST_P (FilterDesign, SitsAtItsFrequency)
{
    const auto& c = GetParam();
    kq::Engine engine;
    engine.prepare (c.rate, kq::Params {});
    const kq::Biquad& f = engine.*c.filter;
    EXPECT_NEAR (magnitude (f, c.freq, c.rate), c.expected, 2e-4);
    if (c.isPeak)
    {
        EXPECT_GT (magnitude (f, c.freq, c.rate), magnitude (f, c.freq * 0.99, c.rate));
        EXPECT_GT (magnitude (f, c.freq, c.rate), magnitude (f, c.freq * 1.01, c.rate));
    }
}

INSTANTIATE_TEST_SUITE_P (Engine, FilterDesign, ::testing::Values (
    DesignCase { 48000, &kq::Engine::warmLowPass, 4200, cutoffGain, false },
    DesignCase { 48000, &kq::Engine::bitePeak, 2800, peakGain, true },
    DesignCase { 48000, &kq::Engine::warmShelf, 220, shelfMidGain, false },
    DesignCase { 48000, &kq::Engine::warmShelf, 0, shelfMidGain * shelfMidGain, false },
    DesignCase { 48000, &kq::Engine::biteHighPass, 350, cutoffGain, false },
    DesignCase { 8000, &kq::Engine::warmLowPass, 3600, cutoffGain, false },
    DesignCase { 8000, &kq::Engine::bitePeak, 2800, peakGain, true },
    DesignCase { 6000, &kq::Engine::warmLowPass, 2700, cutoffGain, false },
    DesignCase { 6000, &kq::Engine::bitePeak, 2400, peakGain, true }));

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
    const float* cur = &e.current.inputGain;
    const float* tgt = &e.target.inputGain;
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (cur[i], tgt[i]) << i;
    EXPECT_NEAR (e.current.inputGain, 1.995262f, 1e-5f);
    EXPECT_NEAR (e.current.outputGain, 0.707946f, 1e-5f);
    EXPECT_EQ (e.current.mix, 0.5f);
    EXPECT_EQ (e.current.bypassBlend, 1.0f);
    EXPECT_EQ (e.current.warm, 1.0f);
    EXPECT_EQ (e.gainModeOn, 0.0f);
}

struct WeightCase
{
    int colour;
    float warm, neutral, bite;
};

class CharacterWeights : public ::testing::TestWithParam<WeightCase> {};

TEST_P (CharacterWeights, OutOfRangeValuesTakeTheNearestEnd)
{
    kq::Params p;
    p.colour = GetParam().colour;
    kq::Engine e;
    e.prepare (48000.0, p);
    EXPECT_EQ (e.target.warm, GetParam().warm);
    EXPECT_EQ (e.target.neutral, GetParam().neutral);
    EXPECT_EQ (e.target.bite, GetParam().bite);
}

INSTANTIATE_TEST_SUITE_P (Engine, CharacterWeights, ::testing::Values (
    WeightCase { -1, 1, 0, 0 }, WeightCase { 0, 1, 0, 0 }, WeightCase { 1, 0, 1, 0 },
    WeightCase { 2, 0, 0, 1 }, WeightCase { 5, 0, 0, 1 }));

struct MixValueCase
{
    float upMix, mix;
};

class MixValue : public ::testing::TestWithParam<MixValueCase> {};

TEST_P (MixValue, IsClampedToTheUnitRange)
{
    kq::Params p;
    p.upMix = GetParam().upMix;
    kq::Engine e;
    e.prepare (48000.0, p);
    EXPECT_EQ (e.current.mix, GetParam().mix);
}

INSTANTIATE_TEST_SUITE_P (Engine, MixValue, ::testing::Values (
    MixValueCase { 1.0f, 1.0f }, MixValueCase { 0.25f, 0.25f }, MixValueCase { -0.5f, 0.0f }, MixValueCase { 3.0f, 1.0f }));

// Preparing again forgets everything: the engine then behaves exactly like a new one.
TEST (EnginePrepare, PreparingAgainResetsEveryFollower)
{
    auto stimulus = kqtest::concat (kqtest::noise (30000, -45.0, 11), kqtest::sine (30000, 700.0, -20.0));
    EngineRig used, fresh;
    used.params.colour = fresh.params.colour = 2;
    used.prepare (44100.0);
    auto l = stimulus, r = stimulus;
    used.process (l, r);
    used.prepare (48000.0);
    fresh.prepare (48000.0);
    EXPECT_EQ (used.engine.learnBins, fresh.engine.learnBins);
    EXPECT_EQ (used.engine.cadence, 0u);

    auto l1 = stimulus, r1 = kqtest::noise (60000, -40.0, 12), l2 = l1, r2 = r1;
    used.process (l1, r1);
    fresh.process (l2, r2);
    EXPECT_EQ (l1, l2);
    EXPECT_EQ (r1, r2);
}

// At rates no host offers, band edges above half the rate would make sections unstable.
TEST (EnginePrepare, TinyRatesStayStable)
{
    for (double rate : { 300.0, 500.0, 900.0 })
    {
        EngineRig rig;
        rig.params.colour = 0;
        rig.params.upHpf = 300.0f;
        rig.prepare (rate);
        auto l = kqtest::noise (20000, -40.0, 1), r = kqtest::noise (20000, -40.0, 2);
        rig.params.colour = 2;
        rig.process (l, r);
        EXPECT_LT (std::max (kqtest::peakOf (l, 0, l.size()), kqtest::peakOf (r, 0, r.size())), 1.0f) << rate;
    }
}
