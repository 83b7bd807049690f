/*
 * Tests the segmented key row: the painter paintSegments, the hit mapping segmentIndexAt,
 * ChoiceSelector bound to the processor's "colour" parameter, and LayerSelector's toggles.
 * Painting goes into transparent offscreen images that the tests probe by pixel, for example
 * through isLedRed or by comparison with qm::col::lip. Clicks and moves are built by mouseAt and
 * sent straight to the handlers. GestureLog records the parameter traffic, and
 * SegmentSelectorProbe reads the selector's selected and hover state. The WidgetTest base keeps
 * the dark palette in force, so the expected palette colours hold.
 */
#include "WidgetRig.h"

#include "ui/SegmentSelectors.h"

#include "tests/support/SegmentSelectorProbe.h"

#include <cmath>
#include <limits>

namespace
{
using namespace widgetrig;
using kqtest::SegmentSelectorProbe;

// A lit LED reads as opaque, strong red with little green or blue; dark LEDs and cream or grey
// caps fail at least one of these bounds.
bool isLedRed (juce::Colour c)
{
    return c.getAlpha() > 200 && c.getRed() > 200 && c.getGreen() < 120 && c.getBlue() < 120;
}

// Lights exactly the key whose index equals lit, so -1 lights none; a hover of -1 means no key is
// hovered.
juce::Image paintRow (juce::Rectangle<int> size, const juce::StringArray& labels, int lit, int hover = -1,
                      bool dimmed = false)
{
    // Cleared to transparent, so any pixel the painter does not touch, such as a gap, reads as
    // alpha 0.
    juce::Image image (juce::Image::ARGB, size.getWidth(), size.getHeight(), true);
    juce::Graphics g (image);
    px04ui::paintSegments (g, size.toFloat(), labels, [lit] (int i) { return i == lit; }, hover, dimmed);
    return image;
}

class SegmentSelectorTest : public WidgetTest
{
protected:
    RigProcessor processor;
    // Assigning an int to this choice parameter sets its index, which is how the tests set the
    // row's starting state.
    juce::AudioParameterChoice& colour = *dynamic_cast<juce::AudioParameterChoice*> (&processor.param ("colour"));
    // Three labels on a 162-wide row give slices of 54 pixels each.
    const juce::StringArray character { "WARM", "NEUTRAL", "BITE" };
};

TEST_F (SegmentSelectorTest, KeyUnderTheMouseIsAnEqualSliceOfTheWidth)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { float x, width; int n; int expected; };
    // With 162 / 3 = 54 per slice, x = 53.9 falls in slice 0 and 54.0 in slice 1; positions past
    // either end clamp to the end key. A width of zero or less, no labels, or a NaN x give -1.
    const Case cases[] = {
        { 0.0f, 162.0f, 3, 0 },
        { 53.9f, 162.0f, 3, 0 },     // the gap after key 0 belongs to its slice
        { 54.0f, 162.0f, 3, 1 },
        { 161.9f, 162.0f, 3, 2 },
        { 400.0f, 162.0f, 3, 2 },    // beyond the ends: the end keys
        { -3.0f, 162.0f, 3, 0 },
        { -300.0f, 162.0f, 3, 0 },
        { 10.0f, 162.0f, 1, 0 },
        { 10.0f, 0.0f, 3, -1 },      // a row without width has no keys to hit
        { 0.0f, -20.0f, 3, -1 },
        { 10.0f, 162.0f, 0, -1 },    // nor has a row without labels
        { nan, 162.0f, 3, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (px04ui::segmentIndexAt (c.x, c.width, c.n), c.expected) << c.x << " in " << c.width << " / " << c.n;
}

TEST_F (SegmentSelectorTest, CharacterRowGeometry)
{
    // 162 x 22: gap 3, keys 51 wide at x = 0.5, 55.5 and 110.5; row 20 shows the
    // lip under a raised key and the sunken cap of the lit one.
    const auto image = paintRow ({ 0, 0, 162, 22 }, character, 1);
    // At mid-height, pixels 52 to 54 and 107 to 109 lie between keys and must stay untouched.
    for (int x : { 52, 53, 54, 107, 108, 109 })
        EXPECT_EQ (image.getPixelAt (x, 11).getAlpha(), 0) << "gap at " << x;
    EXPECT_EQ (image.getPixelAt (25, 20), qm::col::lip);
    EXPECT_NE (image.getPixelAt (81, 20), qm::col::lip);
    EXPECT_EQ (image.getPixelAt (136, 20), qm::col::lip);

    // Windows 52 wide at 0, 55 and 110 each cover one key and stop short of the next.
    const auto redIn = [&] (int key)
    { return countPixels (image, { key * 55, 0, 52, 22 }, isLedRed); };
    EXPECT_EQ (redIn (0), 0);
    EXPECT_GT (redIn (1), 0);
    EXPECT_EQ (redIn (2), 0);
    // The window over unlit key 0 must still contain the exact ledOff colour.
    EXPECT_GT (countColour (image, { 0, 0, 52, 22 }, qm::col::ledOff), 0) << "unlit keys show a dark LED";
}

TEST_F (SegmentSelectorTest, LowRowsHaveNoLeds)
{
    // At heights 16 and 12 no LED is drawn, neither lit nor dark, while at 17 one is: the cut-off
    // lies between 16 and 17.
    for (int h : { 16, 12 })
    {
        const auto image = paintRow ({ 0, 0, 162, h }, character, 0);
        EXPECT_EQ (countPixels (image, image.getBounds(), isLedRed), 0) << h;
        EXPECT_EQ (countColour (image, image.getBounds(), qm::col::ledOff), 0) << h;
    }
    const auto tall = paintRow ({ 0, 0, 162, 17 }, character, 0);
    EXPECT_GT (countPixels (tall, tall.getBounds(), isLedRed), 0);
}

TEST_F (SegmentSelectorTest, TallRowsUseWiderGaps)
{
    // At height 30 the gap is 5: slices of 50.67, key 1 starting at 56.17.
    const auto image = paintRow ({ 0, 0, 162, 30 }, character, -1);
    // Pixels 54 and 55 lie before key 1's start at 56.17 and stay clear; at height 22, where the
    // gap is 3, key 1 would already begin at 55.5.
    EXPECT_EQ (image.getPixelAt (54, 15).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (55, 15).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (57, 15).getAlpha(), 0);
}

TEST_F (SegmentSelectorTest, HoverBrightensOnlyAnUnlitKey)
{
    const auto plain = paintRow ({ 0, 0, 162, 22 }, character, 1);
    // Hover 0 is on unlit key 0 and hover 1 is on lit key 1; pixel (25, 4) lies on key 0's cap and
    // (81, 4) on key 1's.
    const auto hoverUnlit = paintRow ({ 0, 0, 162, 22 }, character, 1, 0);
    const auto hoverLit = paintRow ({ 0, 0, 162, 22 }, character, 1, 1);
    EXPECT_GT (hoverUnlit.getPixelAt (25, 4).getBrightness(), plain.getPixelAt (25, 4).getBrightness());
    EXPECT_EQ (hoverLit.getPixelAt (81, 4), plain.getPixelAt (81, 4)) << "a lit key's cap is not brightened";
    // Index 7 is past the three keys, so the image must match the unhovered one pixel for pixel.
    EXPECT_TRUE (imagesEqual (paintRow ({ 0, 0, 162, 22 }, character, 1, 7), plain)) << "out-of-row hover is none";
}

TEST_F (SegmentSelectorTest, DimmedRowIsCompositedAt45Percent)
{
    const auto image = paintRow ({ 0, 0, 162, 22 }, character, 1, -1, true);
    const auto lip = image.getPixelAt (25, 20);
    // 45% of 255 is 114.75, so alpha 115 within 1; once the alpha is set back to full, the colour
    // stays within 3 of lip, because premultiplied storage rounds.
    EXPECT_NEAR (lip.getAlpha(), 115, 1);
    EXPECT_TRUE (near (lip.withAlpha ((juce::uint8) 255), qm::col::lip, 3));
}

TEST_F (SegmentSelectorTest, OversizedCaptionShrinksButStaysDrawn)
{
    const juce::StringArray wide { "A VERY LONG CAPTION INDEED" };
    const auto image = paintRow ({ 0, 0, 60, 22 }, wide, 0);
    // One 60-wide key with a caption far too long for it; bright pixels show the text was still
    // drawn after shrinking.
    EXPECT_GT (countPixels (image, { 0, 0, 60, 22 }, [] (juce::Colour c) { return c.getBrightness() > 0.6f; }), 0);
}

TEST_F (SegmentSelectorTest, ClickSetsTheParameterAsOneGesture)
{
    struct Case { int before; float clickX; bool dimmed; int after; std::vector<std::string> events; };
    // Clicks map by 54-pixel slices: 140 gives 2, 10 gives 0, 80 hits the key already lit and so
    // opens no gesture, and 53 lands in the gap after key 0, which counts as key 0. "set" shows
    // the plain value with two decimals.
    const Case cases[] = {
        { 1, 140.0f, false, 2, { "begin", "set 2.00", "end" } },
        { 1, 10.0f, true, 0, { "begin", "set 0.00", "end" } },   // dimmed still reacts
        { 1, 80.0f, false, 1, {} },                               // the lit key: no gesture
        { 2, 53.0f, false, 0, { "begin", "set 0.00", "end" } },   // a gap belongs to its slice
    };
    for (const auto& c : cases)
    {
        colour = c.before;
        px04ui::ChoiceSelector selector (colour, character, "tip");
        selector.setBounds (0, 0, 162, 22);
        selector.dimmed = c.dimmed;
        // The selector takes its selection from the parameter when it is built.
        EXPECT_EQ (SegmentSelectorProbe::selected (selector), c.before);

        GestureLog log (colour);
        selector.mouseDown (mouseAt (selector, { c.clickX, 11.0f }));
        // A click must produce begin, one set and end, in that order, or nothing at all.
        EXPECT_EQ (log.events, c.events) << "click at " << c.clickX;
        EXPECT_EQ (colour.getIndex(), c.after);
        EXPECT_EQ (SegmentSelectorProbe::selected (selector), c.after) << "follows through the attachment";
    }
}

TEST_F (SegmentSelectorTest, FollowsItsParameterAndLightsNoKeyOutsideItsRow)
{
    colour = 0;
    px04ui::ChoiceSelector selector (colour, juce::StringArray { "A", "B" }, "tip");
    selector.setBounds (0, 0, 120, 22);
    // The title does not come from the labels, which here are "A" and "B".
    EXPECT_EQ (selector.getTitle(), "Character");
    EXPECT_EQ (selector.getTooltip(), "tip");

    // A change from outside, wrapped in a gesture as a host would send it; the selector follows it
    // to index 2 even though its two keys have no slice for that index.
    colour.beginChangeGesture();
    colour = 2;   // a third choice the row has no key for
    colour.endChangeGesture();
    EXPECT_EQ (SegmentSelectorProbe::selected (selector), 2);
    EXPECT_EQ (countPixels (render (selector), { 0, 0, 120, 22 }, isLedRed), 0);

    // A change made without a gesture must be followed as well, and it lights the right half, x 60
    // to 120.
    colour = 1;
    EXPECT_EQ (SegmentSelectorProbe::selected (selector), 1);
    EXPECT_GT (countPixels (render (selector), { 60, 0, 60, 22 }, isLedRed), 0);
}

TEST_F (SegmentSelectorTest, RowsWithoutWidthOrLabelsIgnoreTheMouse)
{
    struct Case { juce::StringArray labels; int width; };
    // Zero width, no labels, and both at once.
    const Case cases[] = { { character, 0 }, { {}, 162 }, { {}, 0 } };
    for (const auto& c : cases)
    {
        colour = 2;
        px04ui::ChoiceSelector selector (colour, c.labels, "tip");
        selector.setBounds (0, 0, c.width, 22);
        GestureLog log (colour);
        selector.mouseMove (mouseAt (selector, { 0.0f, 11.0f }));
        selector.mouseDown (mouseAt (selector, { 0.0f, 11.0f }));
        // Neither the move nor the click may set a hover, open a gesture or change the index,
        // which stays at 2.
        EXPECT_EQ (SegmentSelectorProbe::hoverIndex (selector), -1);
        EXPECT_TRUE (log.events.empty()) << c.labels.size() << " labels, width " << c.width;
        EXPECT_EQ (colour.getIndex(), 2);
        render (selector);   // paints without dividing by zero
    }
}

TEST_F (SegmentSelectorTest, HoverFollowsTheMouseAndClearsOnExit)
{
    px04ui::ChoiceSelector selector (colour, character, "tip");
    selector.setBounds (0, 0, 162, 22);
    // Slices of 54: x = 100 is in slice 1 and x = 150 in slice 2.
    selector.mouseMove (mouseAt (selector, { 100.0f, 5.0f }));
    EXPECT_EQ (SegmentSelectorProbe::hoverIndex (selector), 1);
    selector.mouseMove (mouseAt (selector, { 150.0f, 5.0f }));
    EXPECT_EQ (SegmentSelectorProbe::hoverIndex (selector), 2);
    // Leaving the row clears the hover wherever the exit is reported.
    selector.mouseExit (mouseAt (selector, { 170.0f, 5.0f }));
    EXPECT_EQ (SegmentSelectorProbe::hoverIndex (selector), -1);
}

TEST_F (SegmentSelectorTest, LayerTogglesAreIndependentAndReportEveryClick)
{
    px04ui::LayerSelector layers;
    layers.setBounds (0, 0, 120, 22);
    // All three layer flags start set.
    EXPECT_EQ (layers.layers, (std::array<bool, 3> { true, true, true }));

    std::vector<std::array<bool, 3>> seen;
    layers.onChange = [&] { seen.push_back (layers.layers); };

    // On a 120-wide row the slices are 40 pixels: x = 10, 50, 100, 50 toggle flags 0, 1, 2 and
    // then 1 again.
    for (float x : { 10.0f, 50.0f, 100.0f, 50.0f })
        layers.mouseDown (mouseAt (layers, { x, 11.0f }));

    // onChange fires after each toggle, so every entry shows the flags after that click.
    const std::vector<std::array<bool, 3>> expected {
        { false, true, true }, { false, false, true }, { false, false, false }, { false, true, false } };
    EXPECT_EQ (seen, expected);

    // Lit keys follow the flags: only IN glows now.
    const auto image = render (layers);
    // Only flag 1 is set, so only the middle 40 pixels may show red.
    EXPECT_EQ (countPixels (image, { 0, 0, 40, 22 }, isLedRed), 0);
    EXPECT_GT (countPixels (image, { 40, 0, 40, 22 }, isLedRed), 0);
    EXPECT_EQ (countPixels (image, { 80, 0, 40, 22 }, isLedRed), 0);

    layers.onChange = nullptr;
    layers.mouseDown (mouseAt (layers, { 10.0f, 11.0f }));   // no callback set: still toggles
    EXPECT_TRUE (layers.layers[0]);

    // On a zero-width row a click toggles nothing.
    px04ui::LayerSelector flat;
    flat.setBounds (0, 0, 0, 22);
    flat.mouseDown (mouseAt (flat, { 0.0f, 11.0f }));
    EXPECT_EQ (flat.layers, (std::array<bool, 3> { true, true, true }));
}
} // namespace
