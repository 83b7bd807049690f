/*
 * Checks the process-wide palette in qm::col. Variable colours are globals that setLight rewrites
 * between a dark and a light set, while fixed colours keep one value. Each entry holds a reference
 * to its global, so every read sees the value in force at that moment. The fixture's TearDown
 * selects the dark set again, so every test starts from the load values.
 */
#include "ui/Palette.h"

#include <gtest/gtest.h>

namespace
{
// Holds a reference, not a copy, so checks made after setLight read the rewritten global; dark and
// light are the expected ARGB words for the two sets.
struct VariableColour
{
    const char* name;
    juce::Colour& colour;
    juce::uint32 dark, light;
};

// Twelve entries, built anew on each call, and each is checked against both sets.
std::vector<VariableColour> variableColours()
{
    using namespace qm::col;
    return {
        { "faceTop", faceTop, 0xff1c1c1d, 0xffcfcdc7 }, { "faceBot", faceBot, 0xff19191a, 0xffe6dcc4 },
        { "edge",    edge,    0xff333335, 0xff9d968a }, { "ink",     ink,     0xffe4e0d6, 0xff23201c },
        { "label",   label,   0xffbdb9ae, 0xff3f3a33 }, { "legend",  legend,  0xff94908a, 0xff6a6358 },
        { "rule",    rule,    0xff625f5a, 0xff8f877a }, { "divider", divider, 0xff353537, 0xffb5ae9f },
        { "keyTop",  keyTop,  0xff2c2c2e, 0xffeeeae1 }, { "keyBot",  keyBot,  0xff222224, 0xffd9d4c8 },
        { "lip",     lip,     0xff0a0a0b, 0xff8c8579 }, { "keyEdge", keyEdge, 0xff3e3e40, 0xffa49d90 },
    };
}

// The palette is process-wide: every test leaves the dark set in force.
class PaletteTest : public ::testing::Test
{
protected:
    void TearDown() override { qm::col::setLight (false); }
};

TEST_F (PaletteTest, DarkSetIsInForceAtLoad)
{
    // A hard stop: if an earlier run left the light set in force, every dark comparison below
    // would fail without showing why.
    ASSERT_FALSE (qm::col::light);
    for (const auto& c : variableColours())
        EXPECT_EQ (c.colour.getARGB(), c.dark) << c.name;
}

TEST_F (PaletteTest, SwitchingWritesTheWholeSetAndBackRestoresLoadValues)
{
    qm::col::setLight (true);
    EXPECT_TRUE (qm::col::light);
    for (const auto& c : variableColours())
        EXPECT_EQ (c.colour.getARGB(), c.light) << c.name;

    qm::col::setLight (false);
    EXPECT_FALSE (qm::col::light);
    for (const auto& c : variableColours())
        EXPECT_EQ (c.colour.getARGB(), c.dark) << c.name;
}

TEST_F (PaletteTest, SelectingTheSetInForceRewritesNothing)
{
    // Runs false first, then true. Each round overwrites ink by hand and then selects the set
    // already in force; the test expects the hand-set value to survive, so setLight must leave the
    // colours alone when nothing changes.
    for (const bool wanted : { false, true })
    {
        qm::col::setLight (wanted);
        qm::col::ink = juce::Colour (0xff123456);
        qm::col::setLight (wanted);
        EXPECT_EQ (qm::col::ink.getARGB(), 0xff123456u) << "light " << wanted;
        EXPECT_EQ (qm::col::light, wanted);
        // Restore the set's own value for the next round.
        qm::col::setLight (! wanted);
    }
}

TEST_F (PaletteTest, FixedColours)
{
    // The references are read only under the dark set the fixture keeps, so these values are
    // checked only there.
    struct Case { const char* name; const juce::Colour& colour; juce::uint32 value; };
    const Case cases[] = {
        { "room", qm::col::room, 0xff0f0f10 },        { "glass", qm::col::glass, 0xff050607 },
        { "glass2", qm::col::glass2, 0xff0b0d0e },    { "vfd", qm::col::vfd, 0xff8dbf94 },
        { "hot", qm::col::hot, 0xffff5a4d },          { "led", qm::col::led, 0xffff3b2f },
        { "ledOff", qm::col::ledOff, 0xff3a2a28 },    { "cream", qm::col::cream, 0xfff1e4c6 },
        { "creamLo", qm::col::creamLo, 0xffe2d1ab },  { "creamInk", qm::col::creamInk, 0xff3a332a },
        { "warm", qm::col::warm, 0xfff3e3c3 },        { "selBot", qm::col::selBot, 0xff141c17 },
        { "bg", px04ui::colours::bg, 0xff222428 },    { "panel", px04ui::colours::panel, 0xff1d1f23 },
        { "well", px04ui::colours::well, 0xff0b0d0e }, { "cell", px04ui::colours::cell, 0xff3c4048 },
        { "cellHover", px04ui::colours::cellHover, 0xff454a53 }, { "line", px04ui::colours::line, 0xff545a63 },
        { "text", px04ui::colours::text, 0xffe6e9ee }, { "dim", px04ui::colours::dim, 0xffb4bac2 },
        { "mute", px04ui::colours::mute, 0xff8b919a }, { "orange", px04ui::colours::orange, 0xfff3e3c3 },
        { "ember", px04ui::colours::ember, 0xff34373d },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.colour.getARGB(), c.value) << c.name;
}
} // namespace
