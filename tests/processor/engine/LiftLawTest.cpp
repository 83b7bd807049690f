// The knee, range and fade-in law alone: a table of levels against the lift worked out by hand,
// on one float and in every lane of every group type.
#include "LaneTypes.h"
#include "tests/support/CaseName.h"

#include "processor/engine/LiftLaw.h"

#include <array>
#include <gtest/gtest.h>

namespace
{
struct LawCase
{
    // Printed for a failing row and turned by NamedByWhat into the case's test name.
    const char* what;
    float threshold, slope, range, liftStart;
    float level, expected;
};

// Found by argument-dependent lookup, so gtest prints a failing parameter as its description
// rather than as raw bytes.
void PrintTo (const LawCase& c, std::ostream* os) { *os << c.what; }
} // namespace

// Each row becomes one test, and the law is built afresh for it once per element type.
class LiftLawTable : public ::testing::TestWithParam<LawCase> {};

TEST_P (LiftLawTable, GivesTheWorkedOutLiftOnOneFloatAndInEveryLane)
{
    const auto& c = GetParam();
    // The other lanes hold a level 14.5 dB under the threshold.
    const float lift = kqtest::expectEveryLaneAsOnOneFloat ([&]<typename V> (auto in) { return kq::LiftLaw<V> (c.threshold, c.slope, c.range, c.liftStart) (in (0)); },
                                                            std::array { c.level }, std::array { c.threshold - 14.5f });
    // A tolerance of 1e-5 absorbs float rounding in rows whose worked value is a long fraction,
    // such as 6.958333.
    EXPECT_NEAR (lift, c.expected, 1e-5f);
    // Where underKneeTop reports the level is not under the knee's top, a near match is not
    // enough: the lift must be exactly 0, so no rounding residue may leak above the knee.
    if (! kq::LiftLaw<float> (c.threshold, c.slope, c.range, c.liftStart).underKneeTop (c.level))
    {
        EXPECT_EQ (lift, 0.0f);
    }
}

// Defaults: threshold -26, k = 0.5 (ratio 2), range 8, lift start -50.
INSTANTIATE_TEST_SUITE_P (Engine, LiftLawTable, ::testing::Values (
    LawCase { "6 dB over the threshold: none", -26, 0.5f, 8, -50, -20, 0.0f },
    LawCase { "3 dB over: the knee's top edge gives exactly 0", -26, 0.5f, 8, -50, -23, 0.0f },
    LawCase { "at the threshold: k * 9 / 12", -26, 0.5f, 8, -50, -26, 0.375f },
    LawCase { "3 dB under: the knee meets k * e", -26, 0.5f, 8, -50, -29, 1.5f },
    LawCase { "10 dB under: k * e below the range knee", -26, 0.5f, 8, -50, -36, 5.0f },
    LawCase { "14 dB under: inside the range knee", -26, 0.5f, 8, -50, -40, 6.958333f },
    LawCase { "range knee meets a static lift of 8", -26, 0.5f, 8, -72, -42, 7.625f },
    LawCase { "range knee's top edge: exactly the range", -26, 0.5f, 8, -72, -45, 8.0f },
    LawCase { "static lift of 10 limited to the range", -26, 0.5f, 8, -72, -46, 8.0f },
    LawCase { "18 dB under: range knee and fade-in at 0.75", -26, 0.5f, 8, -50, -44, 6.714844f },
    LawCase { "21 dB under: full range, faded in at 0.375", -26, 0.5f, 8, -50, -47, 2.53125f },
    LawCase { "at the lift start: faded out", -26, 0.5f, 8, -50, -50, 0.0f },
    LawCase { "below the lift start: none", -26, 0.5f, 8, -50, -60, 0.0f },
    LawCase { "range 0: none", -26, 0.5f, 0, -50, -36, 0.0f },
    LawCase { "ratio 1.2 (k = 1/6), 12 dB under", -26, 1.0f / 6.0f, 8, -50, -38, 2.0f },
    LawCase { "ratio 1 (k = 0): none", -26, 0.0f, 8, -50, -36, 0.0f }),
    kqtest::NamedByWhat {});
