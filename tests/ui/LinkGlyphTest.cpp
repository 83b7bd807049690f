#include "ui/Fonts.h"
#include "ui/HarmonicPrint.h"
#include "ui/LinkGlyph.h"
#include "ui/Palette.h"

#include "tests/support/GainModeOwner.h"

#include <gtest/gtest.h>

namespace
{
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    int begun = 0, ended = 0;
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { (starting ? begun : ended)++; }
};

// Translucent pixels are stored premultiplied, so their colour comes back
// rounded: compare the alpha exactly and the colour closely.
bool sameTranslucent (juce::Colour actual, juce::Colour expected)
{
    const auto close = [] (int a, int b) { return std::abs (a - b) <= 6; };
    return actual.getAlpha() == expected.getAlpha() && close (actual.getRed(), expected.getRed())
        && close (actual.getGreen(), expected.getGreen()) && close (actual.getBlue(), expected.getBlue());
}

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

    EXPECT_EQ (glyph.getModeIndex(), 2);
    const int expected[] = { 0, 1, 0 };
    for (int i = 0; i < 3; ++i)
    {
        glyph.mouseUp (releaseAt (glyph, { 20.0f, 15.0f }));
        EXPECT_EQ (owner.gainMode->getIndex(), expected[i]);
        EXPECT_EQ (glyph.getModeIndex(), expected[i]);
        EXPECT_EQ (gestures.begun, i + 1);
        EXPECT_EQ (gestures.ended, i + 1);
    }
    owner.gainMode->removeListener (&gestures);
}

TEST_F (LinkGlyphTest, ReleaseOutsideChangesNothing)
{
    for (const auto p : { juce::Point<float> (40.0f, 10.0f), juce::Point<float> (-1.0f, 10.0f),
                          juce::Point<float> (10.0f, 30.0f), juce::Point<float> (10.0f, -1.0f) })
    {
        glyph.mouseUp (releaseAt (glyph, p));
        EXPECT_EQ (owner.gainMode->getIndex(), 2) << p.toString();
    }
}

TEST_F (LinkGlyphTest, FollowsParameterChangesMadeElsewhere)
{
    const auto autoImage = paint();
    *owner.gainMode = 0;
    EXPECT_EQ (glyph.getModeIndex(), 0);
    const auto offImage = paint();
    *owner.gainMode = 1;
    const auto linkImage = paint();

    // Centre (20, 15): the plate shows behind the links when linked; "AUTO"
    // sits below them only in Auto.
    const auto plate = px04ui::colours::orange.withAlpha ((juce::uint8) 0x29);
    EXPECT_TRUE (sameTranslucent (linkImage.getPixelAt (8, 8), plate));
    EXPECT_TRUE (sameTranslucent (autoImage.getPixelAt (8, 8), plate));
    EXPECT_EQ (offImage.getPixelAt (8, 8).getAlpha(), 0);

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
    EXPECT_NE (linkImage.getPixelAt (20, 11), linkImage.getPixelAt (8, 8));
}

TEST (HarmonicPrint, LevelLightsBarsFromTheLeft)
{
    struct Case { float db; int lit; };
    const Case cases[] = { { -120.0f, 0 }, { -60.0f, 0 }, { -37.5f, 6 }, { -15.0f, 12 }, { 0.0f, 12 },
                           { -56.25f, 1 }, { -58.2f, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (px04ui::HarmonicPrint::litBars (c.db), c.lit) << c.db;
}

TEST (HarmonicPrint, PaintsLitAndDarkBars)
{
    px04ui::HarmonicPrint print;
    EXPECT_FLOAT_EQ (print.levelDb, -120.0f);
    print.setBounds (0, 0, 142, 20);   // bars 10 wide, 12 apart, rows 7.5..12.5

    const auto bar = [&] (int i)
    {
        const auto image = print.createComponentSnapshot (print.getLocalBounds(), true, 1.0f);
        return image.getPixelAt (i * 12 + 5, 10);
    };
    const auto dark = qm::col::warm.withAlpha ((juce::uint8) 0x1a);
    EXPECT_TRUE (sameTranslucent (bar (0), dark));
    EXPECT_TRUE (sameTranslucent (bar (11), dark));

    print.levelDb = -37.5f;
    EXPECT_EQ (bar (5).getAlpha(), bar (0).getAlpha());
    EXPECT_GT (bar (5).getAlpha(), 0xf2);   // the lit bar over its halo
    EXPECT_TRUE (sameTranslucent (bar (6), dark));
}
} // namespace
