// The release law alone: the automatic release's rate from the crest followers, and the lift's
// attack and release toward its aim, one sample's step at a time with values worked out by hand.
#include "LaneTypes.h"
#include "tests/support/CaseName.h"

#include "processor/engine/ReleaseLaw.h"

#include <array>
#include <gtest/gtest.h>

namespace
{
// One row for releaseRateStep: the current rate, the crest detector's peak and mean-square
// followers, and the rate one step later.
struct RateCase
{
    const char* what;
    // crestMeanSquare is a mean square, so the 1e-12 row is an rms of 0.000001, under the 0.00001
    // limit its name gives.
    float rise, crestPeak, crestMeanSquare;
    float expected;
};

void PrintTo (const RateCase& c, std::ostream* os) { *os << c.what; }

// Chooses the last argument to LiftSmoothing: automatic passes true, fixed passes false.
enum class Release
{
    fixed,
    automatic
};

// Coefficients that keep the steps exact: a fall of 0.75 per sample outside transients and 0.25
// in a full one, the snap 0.5, the fixed release 0.875, a rate step of 0.5 dB.
constexpr float fastCoeff = 0.25f, slowCoeff = 0.75f, snapCoeff = 0.5f, releaseCoeff = 0.875f, riseStep = 0.5f;

// One row for LiftSmoothing: release mode, attack focus and transient amount (each 0 to 1 in these
// rows), the lift and its aim in dB, and the lift after one step.
struct SmoothingCase
{
    const char* what;
    Release release;
    float attackFocus, transient;
    float lift, aim;
    float expected;
};

// Prints a failing row as its description, as for RateCase.
void PrintTo (const SmoothingCase& c, std::ostream* os) { *os << c.what; }
} // namespace

class ReleaseRateTable : public ::testing::TestWithParam<RateCase> {};

TEST_P (ReleaseRateTable, MovesTheRateTwoPercentTowardTheCrestFactorsAim)
{
    const auto& c = GetParam();
    // The rows follow a 2% move toward the aim: rate 40 aiming at 70 gives 40 + 0.02 × 30 = 40.6,
    // and 100 aiming at 20 gives 100 − 0.02 × 80 = 98.4. A crest factor of 12 dB, peak 3.981 over
    // rms 1, lands half way between the aim of 20 at 6 dB and 120 at 18 dB.
    EXPECT_NEAR (kq::releaseRateStep (c.rise, c.crestPeak, c.crestMeanSquare), c.expected, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P (Engine, ReleaseRateTable, ::testing::Values (
    RateCase { "silence aims at 70 dB per second", 40.0f, 0.0f, 0.0f, 40.6f },
    RateCase { "an rms of 0.00001 or less counts as silence whatever the peak", 40.0f, 0.001f, 1e-12f, 40.6f },
    RateCase { "crest factor 20 dB (18 or more) aims at 120", 20.0f, 10.0f, 1.0f, 22.0f },
    RateCase { "crest factor 0 dB (6 or less) aims at 20", 100.0f, 1.0f, 1.0f, 98.4f },
    RateCase { "crest factor 12 dB aims half way, at 70", 40.0f, 3.9810717f, 1.0f, 40.6f },
    RateCase { "crest factor 9 dB aims at 45: a rate there stays", 45.0f, 2.8183829f, 1.0f, 45.0f },
    RateCase { "a peak of 0 over a finite rms counts as minus 120 dB: aims at 20", 40.0f, 0.0f, 1.0f, 39.6f },
    RateCase { "a rate at the top aim stays", 120.0f, 10.0f, 1.0f, 120.0f }),
    kqtest::NamedByWhat {});

class LiftSmoothingTable : public ::testing::TestWithParam<SmoothingCase> {};

TEST_P (LiftSmoothingTable, StepsTheLiftToTheWorkedOutValue)
{
    const auto& c = GetParam();
    // Built once per row from the fixed coefficients; only the attack focus and the release mode
    // vary.
    const kq::LiftSmoothing law (fastCoeff, slowCoeff, c.attackFocus, snapCoeff, releaseCoeff, c.release == Release::automatic);
    // The fall coefficient is formed a group at a time: every lane as on one float. The other
    // lanes hold a third of a transient.
    const float fall = kqtest::expectEveryLaneAsOnOneFloat ([&]<typename V> (auto in) { return law.fallCoeff<V> (in (0)); },
                                                            std::array { c.transient }, std::array { 1.0f / 3.0f });
    // Exact equality holds because every coefficient is a short binary fraction. The rows follow
    // aim + c × (lift − aim): falling from 6 to 2 with c = 0.75 gives 5, with 0.25 gives 3; rising
    // from 2 to 6 with the release 0.875 gives 2.5, with the snap 0.5 gives 4, and half way
    // between them, 0.6875, gives 3.25. An automatic rise adds the 0.5 step instead, and 5.75 +
    // 0.5 stops at 6.
    EXPECT_EQ (law (c.lift, c.aim, fall, riseStep, c.transient), c.expected);
}

using enum Release;

// The last rows test the floor: 0.00003 falling by 0.25 toward 0 reaches 0.0000075, below 0.00001,
// and must land on exactly 0, while 0.00001 held at its aim stays.
INSTANTIATE_TEST_SUITE_P (Engine, LiftSmoothingTable, ::testing::Values (
    SmoothingCase { "a lift above its aim falls by the slow coefficient outside transients", automatic, 0.0f, 0.0f, 6.0f, 2.0f, 5.0f },
    SmoothingCase { "in a full transient it falls by the fast coefficient", automatic, 0.0f, 1.0f, 6.0f, 2.0f, 3.0f },
    SmoothingCase { "half way into a transient the fall coefficient is half way", automatic, 0.0f, 0.5f, 6.0f, 2.0f, 4.0f },
    SmoothingCase { "a lift above its aim falls alike under the fixed release", fixed, 0.0f, 0.0f, 6.0f, 2.0f, 5.0f },
    SmoothingCase { "an Attack focus leaves the fall alone", fixed, 1.0f, 1.0f, 6.0f, 2.0f, 3.0f },
    SmoothingCase { "fixed release: a lift below its aim rises by the release coefficient", fixed, 0.0f, 0.0f, 2.0f, 6.0f, 2.5f },
    SmoothingCase { "fixed release, Sustain focus in a transient: the release coefficient", fixed, 0.0f, 1.0f, 2.0f, 6.0f, 2.5f },
    SmoothingCase { "fixed release, Attack focus outside transients: the release coefficient", fixed, 1.0f, 0.0f, 2.0f, 6.0f, 2.5f },
    SmoothingCase { "fixed release, Attack focus in a full transient: the snap coefficient", fixed, 1.0f, 1.0f, 2.0f, 6.0f, 4.0f },
    SmoothingCase { "fixed release, half Attack focus in a full transient: half way to the snap", fixed, 0.5f, 1.0f, 2.0f, 6.0f, 3.25f },
    SmoothingCase { "fixed release: a lift at its aim stays", fixed, 0.0f, 0.0f, 4.0f, 4.0f, 4.0f },
    SmoothingCase { "automatic release: a lift below its aim rises by one rate step", automatic, 0.0f, 0.0f, 2.0f, 6.0f, 2.5f },
    SmoothingCase { "automatic release: the last step stops at the aim", automatic, 0.0f, 0.0f, 5.75f, 6.0f, 6.0f },
    SmoothingCase { "automatic release, Sustain focus in a transient: one rate step", automatic, 0.0f, 1.0f, 2.0f, 6.0f, 2.5f },
    SmoothingCase { "automatic release, Attack focus outside transients: one rate step", automatic, 1.0f, 0.0f, 2.0f, 6.0f, 2.5f },
    SmoothingCase { "automatic release, Attack focus in a full transient: the snap where faster", automatic, 1.0f, 1.0f, 2.0f, 6.0f, 4.0f },
    SmoothingCase { "automatic release, half Attack focus in a full transient: half way to the snap", automatic, 0.5f, 1.0f, 2.0f, 6.0f, 3.25f },
    SmoothingCase { "automatic release, Attack focus where the rate step is faster: the rate step", automatic, 1.0f, 1.0f, 5.25f, 6.0f, 5.75f },
    SmoothingCase { "no lift aiming at none stays exactly 0", automatic, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
    SmoothingCase { "a lift falling under 0.00001 dB becomes exactly 0", automatic, 0.0f, 1.0f, 0.00003f, 0.0f, 0.0f },
    SmoothingCase { "a lift of 0.00001 dB at its aim stays", fixed, 0.0f, 0.0f, 0.00001f, 0.00001f, 0.00001f }),
    kqtest::NamedByWhat {});
