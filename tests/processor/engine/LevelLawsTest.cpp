// What the detector makes of its envelopes, alone: the level in dB and the transient measure's
// raw value (on one float and in every lane of every group type), the measure's decay and the
// gate's hysteresis, with values worked out by hand.
#include "LaneTypes.h"
#include "tests/support/CaseName.h"

#include "processor/engine/LevelLaws.h"

#include <array>
#include <gtest/gtest.h>

namespace
{
// An envelope and its slow envelope, with the expected level in dB of the envelope and the raw
// transient measure.
struct LevelCase
{
    const char* what;
    float envelope, slow;
    float level, transient;
};

void PrintTo (const LevelCase& c, std::ostream* os) { *os << c.what; }

// A measure, a new raw value and the decay coefficient. The expected value is the larger of the
// raw value and the measure times the coefficient.
struct DecayCase
{
    const char* what;
    float transient, raw, decay;
    float expected;
};

void PrintTo (const DecayCase& c, std::ostream* os) { *os << c.what; }

// The defaults' levels: the lift starts at -50 dB, the gate opens above -48 and shuts below -52.
constexpr float gateOn = -48.0f, gateOff = -52.0f;

// The gate's state before, a level in dB, and its expected state after.
struct GateCase
{
    const char* what;
    bool openBefore;
    float level;
    bool openAfter;
};

void PrintTo (const GateCase& c, std::ostream* os) { *os << c.what; }
} // namespace

class LevelLawTable : public ::testing::TestWithParam<LevelCase> {};

// In the other lanes a steady envelope (no transient), then one 14 dB over its slow envelope
// (a full transient), so that a group mixes lanes with and without one.
TEST_P (LevelLawTable, GivesTheWorkedOutLevelAndTransientOnOneFloatAndInEveryLane)
{
    const auto& c = GetParam();
    // Each law receives its inputs through in(k) as the lane type, so the same lambda runs on one
    // float and on every group type.
    auto level = []<typename V> (auto in) { return kq::levelDbOf (in (0)); };
    // The transient measure takes the envelope's level as well as both envelopes, so that level is
    // computed here first.
    auto transient = []<typename V> (auto in) { return kq::rawTransient (in (0), kq::levelDbOf (in (0)), in (1)); };
    for (const std::array<float, 2> filler : { std::array { 0.5f, 0.5f }, std::array { 0.5f, 0.1f } })
    {
        const std::array input { c.envelope, c.slow };
        // The level is checked to 1e-4 dB against the hand values. The transient is checked to
        // 1e-5 on a 0 to 1 scale.
        EXPECT_NEAR (kqtest::expectEveryLaneAsOnOneFloat (level, std::array { c.envelope }, std::array { filler[0] }), c.level, 1e-4f);
        EXPECT_NEAR (kqtest::expectEveryLaneAsOnOneFloat (transient, input, filler), c.transient, 1e-5f);
    }
}

// The measure rises linearly from 2 dB to 8 dB of envelope over slow envelope: 5 dB gives (5 - 2)
// / 6 = 0.5, and 12 dB stays at 1. Silence, and any envelope at or below 0.000001, reads -120 dB.
// At exactly 0.00001 there is no transient, but just above it a silent slow envelope (-120 dB)
// gives about 20 dB of difference, a full transient.
INSTANTIATE_TEST_SUITE_P (Engine, LevelLawTable, ::testing::Values (
    LevelCase { "envelope 1, steady: 0 dB and no transient", 1.0f, 1.0f, 0.0f, 0.0f },
    LevelCase { "envelope 0.1, steady: minus 20 dB", 0.1f, 0.1f, -20.0f, 0.0f },
    LevelCase { "envelope at the detectors limit 2^20: 120.41 dB", 1048576.0f, 1048576.0f, 120.41200f, 0.0f },
    LevelCase { "8 dB over the slow envelope: a full transient", 1.0f, 0.39810717f, 0.0f, 1.0f },
    LevelCase { "5 dB over the slow envelope: half a transient", 1.0f, 0.56234133f, 0.0f, 0.5f },
    LevelCase { "2 dB over the slow envelope: no transient yet", 1.0f, 0.79432823f, 0.0f, 0.0f },
    LevelCase { "12 dB over the slow envelope: held at a full transient", 1.0f, 0.25118864f, 0.0f, 1.0f },
    LevelCase { "1.25 times the slow envelope (1.94 dB): none, without its logarithm", 1.0f, 0.8f, 0.0f, 0.0f },
    LevelCase { "under the slow envelope: no transient", 0.25f, 0.5f, -12.041200f, 0.0f },
    LevelCase { "envelope at 0.00001 (minus 100 dB): no transient over a silent slow one", 0.00001f, 0.0f, -100.0f, 0.0f },
    LevelCase { "just over 0.00001: a silent slow envelope counts as minus 120 dB", 0.0000101f, 0.0f, -99.913573f, 1.0f },
    LevelCase { "envelope at 0.000001 reads minus 120 dB", 0.000001f, 0.0f, -120.0f, 0.0f },
    LevelCase { "just over 0.000001: the logarithm", 0.0000011f, 0.0f, -119.17215f, 0.0f },
    LevelCase { "silence reads minus 120 dB", 0.0f, 0.0f, -120.0f, 0.0f }),
    kqtest::NamedByWhat {});

// The decay cases use halves and quarters, which are exact in float, so the measure is compared
// exactly.
class TransientDecayTable : public ::testing::TestWithParam<DecayCase> {};

TEST_P (TransientDecayTable, GivesTheWorkedOutMeasure)
{
    const auto& c = GetParam();
    EXPECT_EQ (kq::decayedTransient (c.transient, c.raw, c.decay), c.expected);
}

INSTANTIATE_TEST_SUITE_P (Engine, TransientDecayTable, ::testing::Values (
    DecayCase { "a larger raw value is taken at once", 0.25f, 0.75f, 0.5f, 0.75f },
    DecayCase { "a smaller raw value: the measure decays by its coefficient", 0.75f, 0.25f, 0.5f, 0.375f },
    DecayCase { "a raw value between the decayed measure and the last: the raw value", 0.75f, 0.5f, 0.5f, 0.5f },
    DecayCase { "silence: it decays", 1.0f, 0.0f, 0.5f, 0.5f },
    DecayCase { "no measure and none raw stays 0", 0.0f, 0.0f, 0.5f, 0.0f }),
    kqtest::NamedByWhat {});

// The gate opens only strictly above the opening level and shuts only strictly below the closing
// level. At either level, or between them, it keeps its state.
class GateTable : public ::testing::TestWithParam<GateCase> {};

TEST_P (GateTable, OpensAndShutsWithHysteresis)
{
    const auto& c = GetParam();
    EXPECT_EQ (kq::gateAfter (c.openBefore, c.level, gateOn, gateOff), c.openAfter);
}

// The cases at exactly -48 and -52 show that both bounds keep the gate's state rather than
// switching it.
INSTANTIATE_TEST_SUITE_P (Engine, GateTable, ::testing::Values (
    GateCase { "above the opening level a shut gate opens", false, -47.0f, true },
    GateCase { "above the opening level an open gate stays open", true, -30.0f, true },
    GateCase { "at the opening level a shut gate stays shut", false, -48.0f, false },
    GateCase { "between the levels a shut gate stays shut", false, -50.0f, false },
    GateCase { "between the levels an open gate stays open", true, -50.0f, true },
    GateCase { "at the closing level an open gate stays open", true, -52.0f, true },
    GateCase { "below the closing level an open gate shuts", true, -53.0f, false },
    GateCase { "below the closing level a shut gate stays shut", false, -60.0f, false },
    GateCase { "silence (minus 120 dB) shuts it", true, -120.0f, false }),
    kqtest::NamedByWhat {});
