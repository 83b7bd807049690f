// Stages that rest while their output cannot matter must pick up where an engine that never
// rested would be.
#include "tests/support/CaseName.h"
#include "EngineRig.h"

#include <gtest/gtest.h>

using kqtest::EngineRig;

namespace
{
constexpr int second = 48000;

struct Stint
{
    int colour;
    int frames;
};

struct VoicingCase
{
    const char* what;
    std::vector<Stint> stints; // Character and how long it stays, in order
    float tolerance;
};

void PrintTo (const VoicingCase& c, std::ostream* os) { *os << c.what; }

// Lifted noise through Character stints, in blocks of 256: the output of an engine whose
// voicing filters may rest at Neutral, and of one whose filters always run.
std::pair<std::vector<float>, std::vector<float>> renderBoth (const std::vector<Stint>& stints)
{
    int total = 0;
    for (const auto& s : stints)
        total += s.frames;
    // Loud, with the threshold raised to lift it: the voicing's share is large, so a filter
    // state that went astray shows well above the tolerance.
    const auto left = kqtest::noise (total, -14.0, 51), right = kqtest::noise (total, -17.0, 52);
    std::vector<float> out[2];
    for (bool fully : { false, true })
    {
        EngineRig rig;
        rig.workingFully = fully;
        rig.params.upHpf = 0.0f;
        rig.params.upThreshold = -6.0f;
        rig.params.upFloor = -30.0f;
        rig.params.colour = stints.front().colour;
        rig.prepare();
        auto l = left, r = right;
        int stint = 0, stintEnd = stints.front().frames;
        for (int pos = 0; pos < total; pos += 256)
        {
            while (pos >= stintEnd)
                stintEnd += stints[(size_t) ++stint].frames;
            rig.params.colour = stints[(size_t) stint].colour;
            rig.block (l.data() + pos, r.data() + pos, std::min (256, total - pos));
        }
        out[fully ? 1 : 0] = kqtest::concat (l, r);
    }
    return { out[0], out[1] };
}
} // namespace

class VoicingRest : public ::testing::TestWithParam<VoicingCase> {};

TEST_P (VoicingRest, CharacterSwitchesMatchFiltersThatRanAllAlong)
{
    const auto [resting, working] = renderBoth (GetParam().stints);
    float worst = 0.0f;
    for (size_t i = 0; i < resting.size(); ++i)
        worst = std::max (worst, std::abs (resting[i] - working[i]));
    EXPECT_LE (worst, GetParam().tolerance);
}

// Neutral is 1, Warm 0, Bite 2. The ring holds about 40 ms; a Warm-to-Neutral glide takes
// about three seconds to settle to where the filters may rest.
INSTANTIATE_TEST_SUITE_P (Engine, VoicingRest, ::testing::Values (
    VoicingCase { "Neutral for 20 ms, then Warm: caught up exactly", { { 1, 960 }, { 0, second / 2 } }, 0.0f },
    VoicingCase { "Neutral for a second, then Warm", { { 1, second }, { 0, second / 2 } }, 1e-5f },
    VoicingCase { "Neutral for a second, then Bite", { { 1, second }, { 2, second / 2 } }, 1e-5f },
    VoicingCase { "Warm, a settled Neutral, then Warm again", { { 0, second / 2 }, { 1, 4 * second }, { 0, second / 2 } }, 1e-5f },
    VoicingCase { "Neutral, Bite, Neutral, Warm", { { 1, second / 4 }, { 2, second / 4 }, { 1, 4 * second }, { 0, second / 4 } }, 1e-5f }),
    kqtest::NamedByWhat {});

//==============================================================================
namespace
{
struct BypassCase
{
    const char* what;
    int colour;
    float tolerance;
};

void PrintTo (const BypassCase& c, std::ostream* os) { *os << c.what; }
} // namespace

class BypassRest : public ::testing::TestWithParam<BypassCase> {};

// Bypass for a second from about 0.25 s (in blocks of 256), settled (within about 0.3 s) well
// before it ends: meanwhile the output is exactly the delayed input, and after it the engine
// carries on as one that did all its work throughout.
TEST_P (BypassRest, LeavingASettledBypassMatchesAnEngineThatNeverRested)
{
    const int total = 7 * second / 4, on = 47 * 256, off = on + 188 * 256, settled = off - second / 2;
    const auto left = kqtest::noise (total, -14.0, 61), right = kqtest::noise (total, -17.0, 62);
    std::vector<float> out[2];
    int lookahead = 0;
    for (bool fully : { false, true })
    {
        EngineRig rig;
        rig.workingFully = fully;
        rig.params.upThreshold = -6.0f;
        rig.params.upFloor = -30.0f;
        rig.params.colour = GetParam().colour;
        rig.prepare();
        lookahead = rig.engine.lookahead;
        auto l = left, r = right;
        for (int pos = 0; pos < total; pos += 256)
        {
            rig.params.bypassed = pos >= on && pos < off;
            rig.block (l.data() + pos, r.data() + pos, std::min (256, total - pos));
        }
        out[fully ? 1 : 0] = kqtest::concat (l, r);
    }

    for (int i = settled; i < off; ++i)
    {
        ASSERT_EQ (out[0][(size_t) i], left[(size_t) (i - lookahead)]) << i;
        ASSERT_EQ (out[0][(size_t) (total + i)], right[(size_t) (i - lookahead)]) << i;
    }
    float worst = 0.0f;
    for (int i = off; i < total; ++i)
        for (int c = 0; c < 2; ++c)
            worst = std::max (worst, std::abs (out[0][(size_t) (c * total + i)] - out[1][(size_t) (c * total + i)]));
    EXPECT_LE (worst, GetParam().tolerance);
}

INSTANTIATE_TEST_SUITE_P (Engine, BypassRest, ::testing::Values (
    BypassCase { "Neutral: the same samples", 1, 0.0f },
    BypassCase { "Warm: the voicing caught up", 0, 1e-5f },
    BypassCase { "Bite: the voicing caught up", 2, 1e-5f }),
    kqtest::NamedByWhat {});
