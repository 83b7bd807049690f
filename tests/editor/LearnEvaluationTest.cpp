/*
 * Checks px04::evaluateLearn, which turns a 96-bin level histogram into an optional threshold and
 * floor in dB. Parameterised cases build histograms from spans and compare the exact results. Two
 * plain tests check that fewer than 200 counts give no result, and that a sweep of sparse
 * histograms keeps both values inside their parameter ranges.
 */
#include "editor/LearnEvaluation.h"
#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace
{
using Histogram = std::array<std::uint32_t, 96>;

struct Span
{
    int first, last;
    std::uint32_t count;
};

// Spans include both ends, and a later span overwrites an earlier one where they overlap; bins
// outside every span stay zero. Each index must lie in 0..95.
Histogram makeHistogram (std::initializer_list<Span> spans)
{
    Histogram c {};
    for (const auto& s : spans)
        for (int b = s.first; b <= s.last; ++b)
            c[(size_t) b] = s.count;
    return c;
}

struct LearnCase
{
    const char* what;
    Histogram counts;
    float threshold, floor;
};

void PrintTo (const LearnCase& c, std::ostream* os) { *os << c.what; }

class LearnEvaluation : public ::testing::TestWithParam<LearnCase> {};

TEST_P (LearnEvaluation, SetsThresholdAndFloor)
{
    const auto& tc = GetParam();
    const auto result = px04::evaluateLearn (tc.counts);
    ASSERT_TRUE (result.has_value()) << tc.what;
    EXPECT_FLOAT_EQ (result->thresholdDb, tc.threshold) << tc.what;
    EXPECT_FLOAT_EQ (result->floorDb, tc.floor) << tc.what;
}

// Bins 24..28 hold the pile (10, 40, 60, 30, 8) just below a sparse run at 29..49 and a dense body
// at 50..84, 890 counts in all.
Histogram noisePileWithDrums()
{
    auto c = makeHistogram ({ { 29, 49, 2 }, { 50, 84, 20 } });
    const std::uint32_t pile[] = { 10, 40, 60, 30, 8 };
    for (int i = 0; i < 5; ++i)
        c[(size_t) (24 + i)] = pile[i];
    return c;
}

// A lone pile shows the clamping: bin 60 gives -36 over -48, while bins 16 and 92 stop at -54 over
// -72 and -12 over -24.
INSTANTIATE_TEST_SUITE_P (
    Histograms, LearnEvaluation,
    ::testing::Values (
        LearnCase { "noise pile under dynamic material: floor where the pile ends",
                    noisePileWithDrums(), -22.0f, -63.0f },
        LearnCase { "even spread without a pile: floor from the quiet end",
                    makeHistogram ({ { 40, 89, 10 } }), -18.0f, -62.0f },
        LearnCase { "exactly 200 counts are judged", makeHistogram ({ { 60, 60, 200 } }), -36.0f, -48.0f },
        LearnCase { "loud dynamic material caps the threshold at -12",
                    makeHistogram ({ { 40, 79, 10 }, { 92, 95, 100 } }), -12.0f, -56.0f },
        LearnCase { "very quiet material: threshold stops at -54, floor at -72",
                    makeHistogram ({ { 16, 16, 300 } }), -54.0f, -72.0f },
        LearnCase { "quiet narrow material without a pile keeps the floor 12 below",
                    makeHistogram ({ { 38, 45, 30 } }), -54.0f, -66.0f },
        LearnCase { "levels piled at the top count as a noise floor",
                    makeHistogram ({ { 92, 92, 300 } }), -12.0f, -24.0f },
        LearnCase { "top pile with no quiet bin above it",
                    makeHistogram ({ { 93, 95, 300 } }), -12.0f, -24.0f }),
    kqtest::NamedByWhat {});

TEST (LearnEvaluationLimits, TooFewCountsChangeNothing)
{
    // 199 counts sit one below the 200 that the parameterised case accepts.
    EXPECT_FALSE (px04::evaluateLearn (makeHistogram ({ { 60, 60, 199 } })).has_value());
    EXPECT_FALSE (px04::evaluateLearn (Histogram {}).has_value());
}

TEST (LearnEvaluationLimits, ResultsStayInsideParameterRanges)
{
    // Sweep single-bin and two-bin histograms over the whole scale.
    for (int a = 0; a < 96; ++a)
    {
        // b starts at a, so the first pass puts all 300 counts in one bin; later passes split them
        // 150/150 between bins 7, 14, ... apart.
        for (int b = a; b < 96; b += 7)
        {
            Histogram c {};
            c[(size_t) a] += 150;
            c[(size_t) b] += 150;
            const auto r = px04::evaluateLearn (c);
            ASSERT_TRUE (r.has_value());
            EXPECT_GE (r->floorDb, -72.0f);
            EXPECT_LE (r->floorDb, -20.0f);
            EXPECT_GE (r->thresholdDb, -54.0f);
            EXPECT_LE (r->thresholdDb, -8.0f);
            // The threshold must stay at least 12 dB above the floor.
            EXPECT_GE (r->thresholdDb, r->floorDb + 12.0f);
        }
    }
}
} // namespace
