// The level histogram feed and the sample cadences.
#include "tests/support/CaseName.h"
#include "EngineRig.h"

#include <gtest/gtest.h>
#include <numeric>

using kqtest::EngineProbe;
using kqtest::EngineRig;

// One row of the HistogramBins table: a label for the test name, the DC level fed in, and the bin
// that should hold every count.
struct BinCase
{
    const char* what;
    double levelDb; // a DC level; below -200 means silence
    int bin;        // -1: never counted
};

// Lets gtest print a failing row by its label rather than as raw bytes.
void PrintTo (const BinCase& c, std::ostream* os) { *os << c.what; }

class HistogramBins : public ::testing::TestWithParam<BinCase> {};

TEST_P (HistogramBins, CountsEachLevelInItsOneDecibelBin)
{
    EngineRig rig;
    // The detector high-pass is switched off so that the DC level reaches the histogram instead of
    // being filtered away.
    rig.params.upHpf = 0.0f;
    rig.prepare();
    // Levels under -200 dB become an exact 0.0f, so the silence row feeds true digital zero and
    // not a tiny amplitude.
    const float v = GetParam().levelDb < -200.0 ? 0.0f : kqtest::dbToAmp (GetParam().levelDb);
    // 2048 samples at one count in every 32 gives the 64 counts the else branch expects.
    std::vector<float> left (2048, v), right = left;
    rig.process (left, right);
    const auto& bins = rig.engine.learnBins;
    // The unsigned seed makes std::accumulate sum in unsigned int, the type the expectations
    // compare against.
    const auto total = std::accumulate (bins.begin(), bins.end(), 0u);
    if (GetParam().bin < 0)
        EXPECT_EQ (total, 0u);
    else
    {
        // The rows fit bin = floor(level) + 96, with anything above 0 dB clamped to 95. For
        // example, -60.5 floors to -61 and lands in bin 35, while -95.01 would land in bin 0,
        // which is never counted.
        EXPECT_EQ (bins[(size_t) GetParam().bin], 64u);
        EXPECT_EQ (total, 64u);
    }
}

INSTANTIATE_TEST_SUITE_P (Engine, HistogramBins, ::testing::Values (
    BinCase { "-0.5 dB in the top bin", -0.5, 95 }, BinCase { "+6 dB clamped to the top bin", 6.0, 95 },
    BinCase { "-1.2 dB", -1.2, 94 }, BinCase { "-60.5 dB", -60.5, 35 },
    BinCase { "-94.9 dB, the lowest counted", -94.9, 1 }, BinCase { "-95.01 dB not counted", -95.01, -1 },
    BinCase { "silence not counted", -300.0, -1 }),
    kqtest::NamedByWhat {});

// A starting tick and the run lengths passed to processRun one after another, with the tick
// carried across the runs.
struct CadenceCase
{
    const char* what;
    std::uint32_t startTick;
    std::vector<int> runs;
};

void PrintTo (const CadenceCase& c, std::ostream* os) { *os << c.what; }

class HistogramCadence : public ::testing::TestWithParam<CadenceCase> {};

// One level in every 32 samples of the running tick, whatever the run lengths.
TEST_P (HistogramCadence, CountsOneSampleInThirtyTwo)
{
    // The engine is driven directly instead of through EngineRig, so the test chooses the tick
    // handed to each processRun; beginBlock is called once, before any run.
    kq::Params p;
    p.upHpf = 0.0f;
    kq::Engine e;
    e.prepare (48000.0, p);
    e.beginBlock (p);
    std::vector<float> left (64, 0.1f), right = left;
    std::uint32_t tick = GetParam().startTick;
    for (int n : GetParam().runs)
    {
        e.processRun (left.data(), right.data(), n, tick);
        // The tick is 32-bit and wraps in the last row, as a running tick would.
        tick += (std::uint32_t) n;
    }
    const auto total = std::accumulate (e.learnBins.begin(), e.learnBins.end(), 0u);
    // The end is formed in 64 bits so the wrap row still counts correctly: 0xFFFFFFE0 plus 128 is
    // 0x100000060, and 0x100000060/32 - 0xFFFFFFE0/32 = 0x8000003 - 0x7FFFFFF = 4.
    const std::uint64_t start = GetParam().startTick, end = start + (tick - GetParam().startTick);
    // end/32 - start/32 counts the ticks congruent to 31 mod 32. So "tick 31" with one sample
    // gives 32/32 - 31/32 = 1, and "tick 30" gives 31/32 - 30/32 = 0.
    EXPECT_EQ (total, (std::uint32_t) (end / 32 - start / 32));
    EXPECT_EQ (e.learnBins[76], total); // 0.1 is -20 dB
}

INSTANTIATE_TEST_SUITE_P (Engine, HistogramCadence, ::testing::Values (
    CadenceCase { "31 samples from 0", 0, { 31 } }, CadenceCase { "32 samples from 0", 0, { 32 } },
    CadenceCase { "the sample at tick 31", 31, { 1 } }, CadenceCase { "the sample at tick 30", 30, { 1 } },
    CadenceCase { "runs of a block grid from tick 5", 5, { 24, 64, 12, 64, 64, 3 } },
    CadenceCase { "across the tick wrap", 0xFFFFFFE0u, { 64, 64 } }),
    kqtest::NamedByWhat {});

// The crest update runs every 16 samples counted since preparation; that count wraps
// rather than overflowing, and the wrap keeps the 16-sample phase.
struct WrapCase
{
    const char* what;
    // Value written into the since-preparation counter of the wrapped engine before any audio
    // reaches it.
    std::uint32_t cadence;
};

void PrintTo (const WrapCase& c, std::ostream* os) { *os << c.what; }

class CadenceWrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P (CadenceWrap, KeepsTheReleaseLawInStep)
{
    // 10000 samples of loud noise followed by a quiet tone, so the release law has to move during
    // the run.
    auto stimulus = kqtest::concat (kqtest::noise (4000, -20.0, 21), kqtest::sine (6000, 300.0, -45.0));
    EngineRig plain, wrapped;
    plain.prepare();
    wrapped.prepare();
    // This is set after prepare because preparing resets the counter to zero. Every row is a
    // multiple of 16, so the 16-sample phase matches the plain engine's counter, which starts at
    // 0.
    EngineProbe::setCadence (wrapped.engine, GetParam().cadence);
    auto l1 = stimulus, r1 = stimulus, l2 = stimulus, r2 = stimulus;
    plain.process (l1, r1, 256);
    wrapped.process (l2, r2, 256);
    // Exact equality: any slip in the crest-update phase would change the release rate or the
    // samples.
    EXPECT_EQ (EngineProbe::autoRiseRate (wrapped.engine), EngineProbe::autoRiseRate (plain.engine));
    EXPECT_EQ (l1, l2);
    // The counter advances one per sample modulo 2^32; for 0xFFFFFFF0 plus 10000 it ends at 9984.
    EXPECT_EQ (EngineProbe::cadence (wrapped.engine), GetParam().cadence + (std::uint32_t) stimulus.size());
}

INSTANTIATE_TEST_SUITE_P (Engine, CadenceWrap, ::testing::Values (
    WrapCase { "past the sign bit", 0x7FFFFFF0u }, WrapCase { "wraps after 256 samples", 0xFFFFFF00u },
    WrapCase { "wraps after 16 samples", 0xFFFFFFF0u }),
    kqtest::NamedByWhat {});

// A call longer than a run is taken as consecutive runs of 64, ticks included.
TEST (EngineRuns, LongCallsMatchRunsOfSixtyFour)
{
    const auto input = kqtest::concat (kqtest::noise (700, -40.0, 41), kqtest::sine (300, 500.0, -30.0));
    kq::Params p;
    kq::Engine whole, pieces;
    whole.prepare (48000.0, p);
    pieces.prepare (48000.0, p);
    whole.beginBlock (p);
    pieces.beginBlock (p);
    auto a = input, b = input, c = input, d = input;
    // A single 1000-sample call starting at tick 7.
    const float liftWhole = whole.processRun (a.data(), b.data(), (int) a.size(), 7u);
    float liftPieces = 0.0f;
    // The same audio in 64-sample pieces; the last piece is 1000 - 960 = 40 samples. Each piece's
    // tick is 7 plus its offset.
    for (int pos = 0; pos < (int) c.size(); pos += 64)
        liftPieces = std::max (liftPieces, pieces.processRun (c.data() + pos, d.data() + pos, std::min (64, (int) c.size() - pos), 7u + (std::uint32_t) pos));
    EXPECT_EQ (a, c);
    EXPECT_EQ (b, d);
    // Comparing against the maximum over the pieces means a long call returns the largest of the
    // values its 64-sample runs would return.
    EXPECT_EQ (liftWhole, liftPieces);
    EXPECT_EQ (whole.learnBins, pieces.learnBins);
    // The -40 dB noise is lifted, so the equalities above are not met trivially by zero lift.
    EXPECT_GT (liftWhole, 0.0f);
}
