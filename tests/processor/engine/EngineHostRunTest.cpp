// The run as the audio callback takes it from the host's buffer: non-finite input made 0 on the
// way in, the output limited to +-64 on the way out, both measured for the meters. It must give
// what the plain run gives between a separate scrub and a separate clip, on every kernel; and on
// input whose gained value overflows, every kernel must give the same finite output within +-64.
#include "tests/support/CaseName.h"
#include "EngineRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using kqtest::EngineProbe;

namespace
{
struct HostRunCase
{
    const char* what;
    bool mono;
    int runLength;   // runs of this length, cut from blocks of 96
    float levelDb;   // noise peak level
    bool spoiled;    // NaN and infinities in the input
    float inputDb;   // the engine's and the meter's input gain
};

void PrintTo (const HostRunCase& c, std::ostream* os) { *os << c.what; }

struct Measured
{
    std::vector<float> left, right;
    kq::Engine::Meters meters; // summed over every block
};

constexpr int total = 48000 / 2;

std::vector<float> input (const HostRunCase& c, std::uint32_t seed)
{
    auto v = kqtest::noise (total, c.levelDb, seed);
    if (c.spoiled)
        for (int i = 31; i < total; i += 997)
        {
            v[(size_t) i] = std::numeric_limits<float>::quiet_NaN();
            v[(size_t) i + 7] = (i / 997) % 2 == 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        }
    return v;
}

// Runs a freshly prepared engine over m in runs of the case's length; run makes each call.
template <typename Run>
void inRuns (const HostRunCase& c, EngineProbe::Kernel kernel, Measured& m, Run&& run)
{
    kq::Engine e;
    kq::Params p;
    p.inputDb = c.inputDb;
    e.prepare (48000.0, p);
    EngineProbe::useKernel (e, kernel);
    std::uint32_t tick = 0;
    for (int pos = 0; pos < total; pos += c.runLength)
    {
        const int n = std::min (c.runLength, total - pos);
        e.beginBlock (p);
        run (e, m.left.data() + pos, c.mono ? nullptr : m.right.data() + pos, n, tick);
        tick += (std::uint32_t) n;
    }
}

// The engine's metered runs.
Measured hostRuns (const HostRunCase& c, EngineProbe::Kernel kernel, float meterGain)
{
    Measured m { input (c, 1), input (c, 2), {} };
    inRuns (c, kernel, m, [&] (kq::Engine& e, float* l, float* r, int n, std::uint32_t tick)
            { e.processRun (l, r, n, tick, meterGain, m.meters); });
    return m;
}

// A scrub, the plain runs and a clip, measured one sample at a time.
Measured separately (const HostRunCase& c, EngineProbe::Kernel kernel, float meterGain)
{
    Measured m { input (c, 1), input (c, 2), {} };
    const int channels = c.mono ? 1 : 2;
    for (int ch = 0; ch < channels; ++ch)
        for (float& x : ch == 0 ? m.left : m.right)
        {
            if (! std::isfinite (x))
                x = 0.0f;
            const double a = (double) (x * meterGain);
            m.meters.inputSum[ch] += a * a;
            m.meters.inputPeak = std::max (m.meters.inputPeak, std::abs (x));
        }
    inRuns (c, kernel, m, [] (kq::Engine& e, float* l, float* r, int n, std::uint32_t tick)
            { e.processRun (l, r, n, tick); });
    for (int ch = 0; ch < channels; ++ch)
        for (float& y : ch == 0 ? m.left : m.right)
        {
            y = std::clamp (y, -64.0f, 64.0f);
            m.meters.outputSum[ch] += (double) y * (double) y;
            m.meters.outputPeak = std::max (m.meters.outputPeak, std::abs (y));
        }
    return m;
}
} // namespace

class HostRun : public ::testing::TestWithParam<HostRunCase> {};

TEST_P (HostRun, ScrubsClipsAndMeasuresLikeSeparatePasses)
{
    const auto& c = GetParam();
    const float meterGain = (float) std::pow (10.0, c.inputDb / 20.0);
    for (const auto kernel : EngineProbe::kernelsHere())
    {
        SCOPED_TRACE (testing::Message() << "kernel " << (int) kernel);
        const auto got = hostRuns (c, kernel, meterGain);
        const auto want = separately (c, kernel, meterGain);
        EXPECT_EQ (got.left, want.left);
        if (! c.mono)
        {
            EXPECT_EQ (got.right, want.right);
        }
        EXPECT_EQ (got.meters.inputPeak, want.meters.inputPeak);
        EXPECT_EQ (got.meters.outputPeak, want.meters.outputPeak);
        for (int ch = 0; ch < 2; ++ch)
        {
            // Summed in another order: equal to the last bits of a double.
            EXPECT_NEAR (got.meters.inputSum[ch], want.meters.inputSum[ch], 1e-12 * want.meters.inputSum[ch]) << "channel " << ch;
            EXPECT_NEAR (got.meters.outputSum[ch], want.meters.outputSum[ch], 1e-12 * want.meters.outputSum[ch]) << "channel " << ch;
        }
        if (c.mono)
        {
            EXPECT_EQ (got.meters.inputSum[1], 0.0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Engine, HostRun, ::testing::Values (
    HostRunCase { "stereo, runs of 64, quiet", false, 64, -40.0f, false, 0.0f },
    HostRunCase { "stereo, runs of 13, input +6 dB", false, 13, -30.0f, false, 6.0f },
    HostRunCase { "stereo, runs of 1", false, 1, -30.0f, false, 0.0f },
    HostRunCase { "stereo, NaN and infinities in the input", false, 37, -20.0f, true, 0.0f },
    HostRunCase { "stereo, far over 64 at the output", false, 64, 60.0f, false, -3.0f },
    HostRunCase { "mono, runs of 29, NaN and over 64", true, 29, 50.0f, true, 0.0f }
), kqtest::NamedByWhat());

//==============================================================================
struct OverflowCase
{
    const char* what;
    int blockSize; // the callback's blocks, cut into runs on the 64-sample grid
    int colour;    // Character: 0 Warm, 1 Neutral, 2 Bite
};

void PrintTo (const OverflowCase& c, std::ostream* os) { *os << c.what; }

namespace
{
// One block of 3e38 at input +24 dB, then silence, through the callback's runs: the gained input
// is infinite, and so are the mix and the output gain that follow it. The output's bits, channel
// 0 then channel 1.
std::vector<std::uint32_t> overflowRender (const OverflowCase& c, EngineProbe::Kernel kernel)
{
    constexpr int length = 4800;
    std::vector<float> left ((size_t) length, 0.0f), right ((size_t) length, 0.0f);
    std::fill_n (left.begin(), c.blockSize, 3e38f);
    std::fill_n (right.begin(), c.blockSize, -3e38f);
    kq::Engine e;
    kq::Params p;
    p.inputDb = 24.0f;
    p.colour = c.colour;
    e.prepare (48000.0, p);
    EngineProbe::useKernel (e, kernel);
    int grid = 0;
    std::uint32_t tick = 0;
    kq::Engine::Meters meters;
    for (int pos = 0; pos < length; pos += c.blockSize)
    {
        e.beginBlock (p);
        kq::forEachRun (grid, std::min (c.blockSize, length - pos), [&] (int at, int n) {
            e.processRun (left.data() + pos + at, right.data() + pos + at, n, tick, 1.0f, meters);
            tick += (std::uint32_t) n;
        });
    }
    EXPECT_LE (meters.outputPeak, 64.0f);
    std::vector<std::uint32_t> bits (2 * (size_t) length);
    std::memcpy (bits.data(), left.data(), left.size() * sizeof (float));
    std::memcpy (bits.data() + length, right.data(), right.size() * sizeof (float));
    return bits;
}

float asFloat (std::uint32_t bits)
{
    float x;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}
} // namespace

class HostRunOverflow : public ::testing::TestWithParam<OverflowCase> {};

// Whatever the run's length and however the kernel splits it between groups of lanes and single
// samples, no sample that is not finite leaves, none beyond +-64, and every kernel gives the
// same bits.
TEST_P (HostRunOverflow, EveryKernelGivesTheSameFiniteLimitedOutput)
{
    std::vector<std::uint32_t> first;
    for (const auto kernel : EngineProbe::kernelsHere())
    {
        SCOPED_TRACE (testing::Message() << "kernel " << (int) kernel);
        const auto bits = overflowRender (GetParam(), kernel);
        int bad = 0;
        for (size_t i = 0; i < bits.size(); ++i)
            if (const float y = asFloat (bits[i]); ! (std::abs (y) <= 64.0f) && ++bad <= 5)
                ADD_FAILURE() << "sample " << i << ": " << y;
        EXPECT_EQ (bad, 0);
        if (first.empty())
            first = bits;
        else
        {
            EXPECT_EQ (bits, first);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Engine, HostRunOverflow, ::testing::Values (
    OverflowCase { "blocks of 12", 12, 1 },
    OverflowCase { "blocks of 5", 5, 1 },
    OverflowCase { "blocks of 100", 100, 1 },
    OverflowCase { "blocks of 8", 8, 1 },
    OverflowCase { "blocks of 16", 16, 1 },
    OverflowCase { "blocks of 64", 64, 1 },
    OverflowCase { "blocks of 12, Character Warm", 12, 0 },
    OverflowCase { "blocks of 100, Character Bite", 100, 2 }
), kqtest::NamedByWhat());
