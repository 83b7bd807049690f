/*
 * Tests the link glyph that steps a three-choice gain-mode parameter on mouse release. A release
 * inside the glyph moves the index from 2 to 0, then to 1, then back to 0, and each click wraps
 * the change in one gesture. A release outside the bounds leaves the parameter alone. The glyph
 * also repaints when the parameter is set directly. LinkGlyphProbe reads the glyph's own mode
 * index, which shows it tracks the parameter rather than just changing it.
 */
#include "ui/Fonts.h"
#include "ui/LinkGlyph.h"
#include "ui/Palette.h"

#include "tests/support/GainModeOwner.h"
#include "tests/support/LinkGlyphProbe.h"
#include "tests/ui/WidgetRig.h"

#include <gtest/gtest.h>

namespace
{
using kqtest::LinkGlyphProbe;
using widgetrig::sameTranslucent;

// Counts gesture starts and ends reported by the parameter. Value changes are ignored because only
// gesture pairing is checked.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    int begun = 0, ended = 0;
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { (starting ? begun : ended)++; }
};

// Builds a single-click, undragged release at p on c, with no modifiers and a fixed mouse-down
// point. The tests call only mouseUp, so the release position alone decides whether the click
// counts.
juce::MouseEvent releaseAt (juce::Component& c, juce::Point<float> p)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    return { source, p, juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
             juce::Time::getCurrentTime(), { 20.0f, 10.0f }, juce::Time::getCurrentTime(), 1, false };
}

class LinkGlyphTest : public ::testing::Test
{
protected:
    juce::SharedResourcePointer<px04ui::Fonts> fonts;
    GainModeOwner owner;
    px04ui::LinkGlyph glyph { *owner.gainMode };

    void SetUp() override { glyph.setBounds (0, 0, 40, 30); }

    juce::Image paint() { return glyph.createComponentSnapshot (glyph.getLocalBounds(), true, 1.0f); }
};

TEST_F (LinkGlyphTest, ClicksCycleAutoToOffToLinkInOneGestureEach)
{
    GestureCounter gestures;
    owner.gainMode->addListener (&gestures);

    EXPECT_EQ (LinkGlyphProbe::modeIndex (glyph), 2);
    // From index 2 the clicks visit 0, 1, 0, so after the first click the cycle alternates between
    // 0 and 1 and index 2 is not reached again by clicking.
    const int expected[] = { 0, 1, 0 };
    for (int i = 0; i < 3; ++i)
    {
        glyph.mouseUp (releaseAt (glyph, { 20.0f, 15.0f }));
        EXPECT_EQ (owner.gainMode->getIndex(), expected[i]);
        EXPECT_EQ (LinkGlyphProbe::modeIndex (glyph), expected[i]);
        EXPECT_EQ (gestures.begun, i + 1);
        EXPECT_EQ (gestures.ended, i + 1);
    }
    owner.gainMode->removeListener (&gestures);
}

TEST_F (LinkGlyphTest, ReleaseOutsideChangesNothing)
{
    // Each point lies one step past an edge of the 40 x 30 bounds: x = 40 and y = 30 fall just
    // outside, as do the negative coordinates.
    for (const auto p : { juce::Point<float> (40.0f, 10.0f), juce::Point<float> (-1.0f, 10.0f),
                          juce::Point<float> (10.0f, 30.0f), juce::Point<float> (10.0f, -1.0f) })
    {
        glyph.mouseUp (releaseAt (glyph, p));
        EXPECT_EQ (owner.gainMode->getIndex(), 2) << p.toString();
    }
}

TEST_F (LinkGlyphTest, FollowsParameterChangesMadeElsewhere)
{
    // The parameter is set directly rather than by clicking, so these images change only if the
    // glyph listens to the parameter.
    const auto autoImage = paint();
    *owner.gainMode = 0;
    EXPECT_EQ (LinkGlyphProbe::modeIndex (glyph), 0);
    const auto offImage = paint();
    *owner.gainMode = 1;
    const auto linkImage = paint();

    // Centre (20, 15): the plate shows behind the links when linked; "AUTO"
    // sits below them only in Auto.
    const auto plate = px04ui::colours::orange.withAlpha ((juce::uint8) 0x29);
    EXPECT_TRUE (sameTranslucent (linkImage.getPixelAt (8, 8), plate));
    EXPECT_TRUE (sameTranslucent (autoImage.getPixelAt (8, 8), plate));
    EXPECT_EQ (offImage.getPixelAt (8, 8).getAlpha(), 0);

    // Counts inked pixels in rows 24..29, the strip below the links where the Auto label is drawn.
    const auto inkBelow = [] (const juce::Image& im)
    {
        int n = 0;
        for (int y = 24; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                n += im.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return n;
    };
    EXPECT_GT (inkBelow (autoImage), 0);
    EXPECT_EQ (inkBelow (linkImage), 0);
    EXPECT_EQ (inkBelow (offImage), 0);

    // Unlinked, the links stand apart and their round ends leave the top of
    // the centre column empty; linked, they interlock across it.
    EXPECT_EQ (offImage.getPixelAt (20, 11).getAlpha(), 0);
    // The pixel at (20, 11) differs from the plate at (8, 8), so when linked something other than
    // the plate covers the top of the centre column.
    EXPECT_NE (linkImage.getPixelAt (20, 11), linkImage.getPixelAt (8, 8));
}
} // namespace
