#include "ui/Fonts.h"
#include "ui/Key.h"
#include "ui/Palette.h"

#include "tests/support/KeyProbe.h"

#include <gtest/gtest.h>

namespace
{
using kqtest::KeyProbe;

// Keys read the process-wide palette; each test starts and ends on the dark set
// and holds the typeface set, as the editor does while it paints.
class KeyTest : public ::testing::Test
{
protected:
    void SetUp() override { qm::col::setLight (false); }
    void TearDown() override { qm::col::setLight (false); }

    juce::SharedResourcePointer<px04ui::Fonts> fonts;
};

struct KeyState
{
    juce::String text {};
    bool highlighted = false, down = false, enabled = true, hasLed = false, lit = false;
    int arrow = 0;
    float labelSize = 9.5f;
    juce::Colour ledColour = qm::col::led;
};

juce::Image render (const KeyState& k, int w = 80, int h = 24)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    qm::Key::paintKey (g, { 0.0f, 0.0f, (float) w, (float) h }, k.text, k.highlighted, k.down, k.enabled,
                       k.hasLed, k.lit, k.arrow, k.labelSize, k.ledColour);
    return image;
}

juce::uint32 argb (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getARGB(); }

bool hasPixel (const juce::Image& image, juce::Colour colour)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) == colour)
                return true;
    return false;
}

// Rows of pixels that differ between two renders (the caption's ink).
juce::Rectangle<int> changedArea (const juce::Image& a, const juce::Image& b)
{
    juce::Rectangle<int> area;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
    return area;
}

// An 80 x 24 key: the unpressed cap ends at y = 22 and its lip fills row 22;
// a pressed cap sinks by 1 and covers that row.
TEST_F (KeyTest, PressedCapSinksOntoAStillLip)
{
    for (const bool light : { false, true })
    {
        qm::col::setLight (light);
        const auto up = render ({});
        const auto down = render ({ .down = true });
        EXPECT_EQ (argb (up, 40, 22), qm::col::lip.getARGB()) << "light " << light;
        EXPECT_NE (argb (down, 40, 22), qm::col::lip.getARGB()) << "light " << light;
        // Half the lip row below the pressed cap shows (2 below the top of the lip).
        EXPECT_EQ (down.getPixelAt (40, 23).getAlpha(), up.getPixelAt (40, 23).getAlpha());
        // The pressed cap's top is one row lower.
        EXPECT_NE (argb (up, 40, 1), argb (down, 40, 1));
    }
}

TEST_F (KeyTest, HighlightBrightensOnlyTheTopOfTheCap)
{
    const auto normal = render ({});
    const auto hover = render ({ .highlighted = true });
    const auto gain = [&] (int y) { return hover.getPixelAt (40, y).getBrightness() - normal.getPixelAt (40, y).getBrightness(); };
    EXPECT_GT (gain (4), 0.0f);
    EXPECT_GT (gain (4), gain (18)) << "the gradient's bottom stays keyBot";
    EXPECT_EQ (argb (hover, 40, 22), argb (normal, 40, 22)) << "lip unchanged";
}

// The LED at lx = 13.5, ly = 11.25 on an 80 x 24 key: the pixel (14, 12) lies
// inside its core and outside the glint.
TEST_F (KeyTest, LedCoreColours)
{
    const auto custom = juce::Colour (0xff30d0ff);
    struct Case { bool lit; bool enabled; juce::Colour ledColour; juce::uint32 expected; };
    const Case cases[] = {
        { true,  true,  qm::col::led, qm::col::led.getARGB() },
        { true,  false, qm::col::led, qm::col::led.getARGB() },   // a disabled key keeps its lit LED
        { true,  true,  custom,       custom.getARGB() },
        { false, true,  custom,       qm::col::ledOff.getARGB() },
    };
    for (const auto& c : cases)
    {
        const auto image = render ({ .text = "FAST", .enabled = c.enabled, .hasLed = true, .lit = c.lit, .ledColour = c.ledColour });
        EXPECT_EQ (argb (image, 14, 12), c.expected) << "lit " << c.lit << " enabled " << c.enabled;
    }

    // The lit LED has a halo and a white glint; the unlit one neither.
    const auto lit = render ({ .hasLed = true, .lit = true });
    const auto unlit = render ({ .hasLed = true });
    EXPECT_GT (lit.getPixelAt (12, 10).getGreen(), qm::col::led.getGreen()) << "glint";
    EXPECT_NE (argb (lit, 19, 11), argb (unlit, 19, 11)) << "halo beyond the core";
}

TEST_F (KeyTest, CaptionColourFollowsStateAndPalette)
{
    struct Case { bool light, highlighted, enabled; juce::Colour (*expected)(); };
    const Case cases[] = {
        { false, false, true,  [] { return juce::Colour (0xffdfe4ea); } },
        { true,  false, true,  [] { return qm::col::label; } },
        { false, true,  true,  [] { return qm::col::ink; } },
        { true,  true,  true,  [] { return qm::col::ink; } },
        { false, false, false, [] { return qm::col::legend; } },
        { true,  true,  false, [] { return qm::col::legend; } },
    };
    for (const auto& c : cases)
    {
        qm::col::setLight (c.light);
        // A large caption so that its stems cover whole pixels in the flat colour.
        const auto image = render ({ .text = "IIII", .highlighted = c.highlighted, .enabled = c.enabled, .labelSize = 24.0f }, 200, 48);
        EXPECT_TRUE (hasPixel (image, c.expected())) << "light " << c.light << " highlighted " << c.highlighted << " enabled " << c.enabled;
    }
}

TEST_F (KeyTest, ArrowKeysDrawOnlyTheTriangle)
{
    // Cap centre on an 80 x 24 key: (40, 11.25).
    for (const int arrow : { -1, 1 })
    {
        SCOPED_TRACE (arrow);
        const auto plain = render ({});
        const auto image = render ({ .text = "NEXT", .hasLed = true, .lit = true, .arrow = arrow });
        const auto fg = juce::Colour (0xffdfe4ea).getARGB();
        // Inside near the upright side (3.5 behind the centre), outside beyond it,
        // and the tip reaches 5 ahead of the centre.
        EXPECT_EQ (argb (image, 40 - 2 * arrow - (arrow > 0 ? 1 : 0), 11), fg);
        EXPECT_EQ (argb (image, 40 - 5 * arrow - (arrow > 0 ? 1 : 0), 11), argb (plain, 40 - 5 * arrow - (arrow > 0 ? 1 : 0), 11));
        EXPECT_NE (argb (image, 40 + 4 * arrow - (arrow > 0 ? 1 : 0), 11), argb (plain, 40 + 4 * arrow - (arrow > 0 ? 1 : 0), 11));
        // No LED and no caption.
        EXPECT_EQ (argb (image, 14, 12), argb (plain, 14, 12));
        EXPECT_EQ (argb (image, 60, 11), argb (plain, 60, 11));
    }
}

TEST_F (KeyTest, LongCaptionShrinksToFitItsKey)
{
    const KeyState caption { .text = "COMPRESSOR" };
    const auto blank = render ({}, 200, 24);
    const auto wide = changedArea (render (caption, 200, 24), blank);
    const auto narrowBlank = render ({}, 60, 24);
    const auto narrow = changedArea (render (caption, 60, 24), narrowBlank);
    ASSERT_FALSE (wide.isEmpty());
    ASSERT_FALSE (narrow.isEmpty());
    EXPECT_LT (narrow.getHeight(), wide.getHeight());
    // Still inside the text area: 10 in from each side of the cap.
    EXPECT_GE (narrow.getX(), 10);
    EXPECT_LE (narrow.getRight(), 50);
}

TEST_F (KeyTest, EmptyOrTinyKeysDrawWhatRemains)
{
    for (const auto size : { juce::Point<int> (1, 1), juce::Point<int> (4, 2), juce::Point<int> (12, 3) })
    {
        const auto image = render ({ .text = "LEARN", .hasLed = true, .lit = true }, size.x, size.y);
        EXPECT_TRUE (image.isValid());
    }
    const auto empty = render ({ .text = "" });
    EXPECT_EQ (argb (empty, 40, 11), argb (render ({ .text = " " }), 40, 11));
}

juce::Image snapshot (qm::Key& key)
{
    return key.createComponentSnapshot (key.getLocalBounds(), true, 1.0f);
}

TEST_F (KeyTest, LedFollowsCallbackElseToggleState)
{
    qm::Key key ("LEARN", true, 0);
    key.setBounds (0, 0, 80, 24);
    EXPECT_EQ (key.getButtonText(), "LEARN");
    EXPECT_EQ (KeyProbe::ledColour (key), qm::col::led);
    EXPECT_FLOAT_EQ (KeyProbe::labelSize (key), 9.5f);

    const auto led = [&] { return argb (snapshot (key), 14, 12); };
    EXPECT_EQ (led(), qm::col::ledOff.getARGB());
    key.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (led(), qm::col::led.getARGB());

    bool lit = false;
    key.isLit = [&] { return lit; };
    EXPECT_EQ (led(), qm::col::ledOff.getARGB()) << "callback wins over the toggle state";
    key.setToggleState (false, juce::dontSendNotification);
    lit = true;
    EXPECT_EQ (led(), qm::col::led.getARGB());
}
} // namespace
