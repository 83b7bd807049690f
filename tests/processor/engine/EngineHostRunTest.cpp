// The run as the audio callback takes it from the host's buffer: non-finite input made 0 on the
// way in, the output limited to +-64 on the way out, both measured for the meters. It must give
// what the plain run gives between a separate scrub and a separate clip, on every kernel.
#include "tests/support/CaseName.h"
#include "EngineRig.h"

#include <gtest/gtest.h>

#include <cmath>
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
