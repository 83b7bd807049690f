// The detector's followers alone: the peak hold, the envelopes and the crest followers, one
// sample's step at a time with values worked out by hand, on every one-float lane type.
#include "LaneTypes.h"
#include "tests/support/CaseName.h"

#include "processor/engine/FollowerLaws.h"

#include <gtest/gtest.h>

namespace
{
// A hold of 384 samples, 8 ms at 48 kHz.
constexpr float holdLength = 384.0f;

// One step of the peak hold: heldPeak and holdLeft are the state going in, p is the sample's peak,
// and h, heldAfter and leftAfter are the expected output and state afterwards.
struct HoldCase
{
    const char* what;
    // holdPeak updates these two in place, so the test checks them after the call as well as its
    // return value.
    float heldPeak, holdLeft, p;
    float h, heldAfter, leftAfter;
};

void PrintTo (const HoldCase& c, std::ostream* os) { *os << c.what; }

// Picks which of the three one-sample laws step() applies to a case.
enum class Follower
{
    envelope,     // instant attack and release (the peak envelope, the crest peak)
    slowEnvelope, // mirrored: a slow rise, an instant fall
    meanSquare    // the crest follower's mean square
};

// One step of a follower: state is its value before the step, x the new input, and expected the
// worked-out value after.
struct FollowerCase
{
    const char* what;
    Follower law;
    float state, x, coeff;
    float expected;
};

void PrintTo (const FollowerCase& c, std::ostream* os) { *os << c.what; }

// Builds one-float lanes from the case and takes one step. The mean square gets its complement, 1
// - coeff, as a separate argument, computed here in float (0.25 for a coefficient of 0.75).
template <typename L>
float step (const FollowerCase& c)
{
    const L state = L::of (c.state), x = L::of (c.x), coeff = L::of (c.coeff);
    switch (c.law)
    {
        case Follower::envelope: return kq::instantAttack (state, x, coeff).value();
        case Follower::slowEnvelope: return kq::slowEnvelope (state, x, coeff).value();
        case Follower::meanSquare: return kq::meanSquare (state, x, coeff, L::of (1.0f - c.coeff)).value();
    }
    return 0.0f;
}
} // namespace

class PeakHoldTable : public ::testing::TestWithParam<HoldCase> {};

// The hold's values are exact in float, so each lane type must match them exactly. Running the
// same case on every type catches a lane type whose compare or select differs.
TEST_P (PeakHoldTable, GivesTheHeldPeakAndTheHoldLeftOnEveryLaneType)
{
    const auto& c = GetParam();
    kqtest::forEachLaneType ([&]<typename L>()
    {
        L held = L::of (c.heldPeak), left = L::of (c.holdLeft);
        // A peak equal to the held one counts as a new peak. That is why silence on an empty hold
        // (0 against 0) restarts the hold instead of passing through.
        const L h = kq::holdPeak (L::of (c.p), held, left, L::of (holdLength));
        EXPECT_EQ (h.value(), c.h);
        EXPECT_EQ (held.value(), c.heldAfter);
        EXPECT_EQ (left.value(), c.leftAfter);
    });
}

INSTANTIATE_TEST_SUITE_P (Engine, PeakHoldTable, ::testing::Values (
    HoldCase { "a peak above the held one restarts the hold", 0.5f, 3, 0.8f, 0.8f, 0.8f, holdLength },
    HoldCase { "a peak equal to the held one restarts the hold", 0.5f, 0, 0.5f, 0.5f, 0.5f, holdLength },
    HoldCase { "below the held peak while the hold runs: it stands, one sample less", 0.5f, 3, 0.2f, 0.5f, 0.5f, 2 },
    HoldCase { "below the held peak on the hold's last sample: it stands, the hold ends", 0.5f, 1, 0.2f, 0.5f, 0.5f, 0 },
    HoldCase { "below the held peak after the hold: the detector passes", 0.5f, 0, 0.2f, 0.2f, 0.2f, 0 },
    HoldCase { "silence on an empty hold restarts it at 0", 0.0f, 0, 0.0f, 0.0f, 0.0f, holdLength },
    HoldCase { "silence while a hold runs: the held peak stands", 0.5f, holdLength, 0.0f, 0.5f, 0.5f, holdLength - 1 }),
    kqtest::NamedByWhat {});

class FollowerTable : public ::testing::TestWithParam<FollowerCase> {};

// The portable lane is checked against the hand value within a few ulps. Every other lane type
// must then give the portable result bit for bit, so no kernel rounds differently.
TEST_P (FollowerTable, StepsToTheWorkedOutValueOnEveryLaneType)
{
    const auto& c = GetParam();
    const float portable = step<kq::PortableLane> (c);
    EXPECT_FLOAT_EQ (portable, c.expected);
    kqtest::forEachLaneType ([&]<typename L>() { EXPECT_EQ (kqtest::bitsOf (step<L> (c)), kqtest::bitsOf (portable)); });
}

using enum Follower;

// With coefficient 0.75 the release gives 0.75 * state + 0.25 * x: 0.375 + 0.0625 = 0.4375. The
// slow rise gives 0.1875 + 0.125 = 0.3125, and the mean square gives 0.75 * 0.5 + 0.25 * 1 =
// 0.625.
INSTANTIATE_TEST_SUITE_P (Engine, FollowerTable, ::testing::Values (
    FollowerCase { "envelope: a value above it is taken at once", envelope, 0.25f, 0.5f, 0.75f, 0.5f },
    FollowerCase { "envelope: a value equal to it keeps it", envelope, 0.5f, 0.5f, 0.75f, 0.5f },
    FollowerCase { "envelope: below a value it releases toward it by the coefficient", envelope, 0.5f, 0.25f, 0.75f, 0.4375f },
    FollowerCase { "envelope: released toward silence", envelope, 0.5f, 0.0f, 0.75f, 0.375f },
    FollowerCase { "slow envelope: rises toward the envelope by the attack coefficient", slowEnvelope, 0.25f, 0.5f, 0.75f, 0.3125f },
    FollowerCase { "slow envelope: falls to the envelope at once", slowEnvelope, 0.5f, 0.25f, 0.75f, 0.25f },
    FollowerCase { "slow envelope: at the envelope it stays", slowEnvelope, 0.5f, 0.5f, 0.75f, 0.5f },
    FollowerCase { "mean square: coeff of the last one plus the rest of p squared", meanSquare, 0.5f, 1.0f, 0.75f, 0.625f },
    FollowerCase { "mean square: decays in silence", meanSquare, 0.5f, 0.0f, 0.75f, 0.375f },
    FollowerCase { "mean square: a steady p settles at p squared", meanSquare, 0.25f, 0.5f, 0.75f, 0.25f }),
    kqtest::NamedByWhat {});
