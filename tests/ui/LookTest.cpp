/*
 * Tests the panel's LookAndFeel one drawing method at a time. It covers colour overrides, knob
 * geometry including the optional "dia" property, knob ticks, index mark and disabled dimming,
 * value text, bubbles, buttons, popup menus, combo boxes, tooltip placement and the corner
 * resizer. Most checks sample single pixels at coordinates worked out from the knob geometry or
 * the painted rectangles, or compare against a reference image drawn directly. The knob tests call
 * drawRotarySlider without a real editor and use a bare Slider only to carry the enabled state and
 * the "dia" property.
 */
#include "WidgetRig.h"

#include "ui/Key.h"
#include "ui/Look.h"
#include "ui/PaintHelpers.h"

#include <cmath>

namespace
{
// The look draws the bubble's body only; its content doesn't matter here.
struct EmptyBubble : juce::BubbleComponent
{
    void getContentSize (int& w, int& h) override { w = h = 0; }
    void paintContent (juce::Graphics&, int, int) override {}
};

using namespace widgetrig;

// The sweep runs from 1.25 pi to 2.75 pi, which is 1.5 pi. Since x uses sin and y uses -cos,
// position 0.5 lands on 2 pi, straight up.
constexpr float startAngle = juce::MathConstants<float>::pi * 1.25f;
constexpr float endAngle = juce::MathConstants<float>::pi * 2.75f;

class LookTest : public WidgetTest
{
protected:
    // The knob painter on its own, into an image of the given size; scale
    // enlarges the drawing so thin strokes cover whole pixels.
    juce::Image paintKnob (juce::Rectangle<int> bounds, float pos, bool enabled = true, float scale = 1.0f,
                           juce::var dia = {}, juce::Rectangle<int> imageSize = {})
    {
        // With no image size given, the image matches the bounds moved to the origin. A larger
        // image lets a test see paint that spills outside the bounds.
        if (imageSize.isEmpty())
            imageSize = bounds.withZeroOrigin();
        juce::Image image (juce::Image::ARGB, (int) ((float) imageSize.getWidth() * scale),
                           (int) ((float) imageSize.getHeight() * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        juce::Slider slider;
        slider.setEnabled (enabled);
        // A void var leaves "dia" unset, so the knob is fitted to its bounds.
        if (! dia.isVoid())
            slider.getProperties().set ("dia", dia);
        look.drawRotarySlider (g, bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                               pos, startAngle, endAngle, slider);
        return image;
    }

    px04ui::Look look;
};

TEST_F (LookTest, ReplacesThePartsOfTheSchemeThePanelShows)
{
    struct Case { int id; juce::Colour expected; };
    const Case cases[] = {
        { juce::ResizableWindow::backgroundColourId, px04ui::colours::bg },
        { juce::PopupMenu::highlightedBackgroundColourId, px04ui::colours::ember },
        { juce::TextEditor::focusedOutlineColourId, px04ui::colours::orange },
        { juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack },
        { juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack },
        { juce::Slider::textBoxHighlightColourId, px04ui::colours::ember },
        { juce::BubbleComponent::outlineColourId, px04ui::colours::line },
    };
    for (const auto& c : cases)
        EXPECT_EQ (look.findColour (c.id), c.expected) << std::hex << c.id;

    juce::LookAndFeel_V4 base;
    EXPECT_EQ (look.findColour (juce::Slider::thumbColourId), base.findColour (juce::Slider::thumbColourId))
        << "colours outside the list keep the base scheme";
}

TEST_F (LookTest, KnobGeometryFitsOrHangsAndNeverTurnsNegative)
{
    struct Case { float x, y, w, h, dia; float cx, cy, r, tip; };
    // The numbers show a 3 px margin: fitted, radius is half the smaller side minus 3, as in 100
    // giving 47 and 60 giving 27. With dia 66 the radius is 33 and the centre is 3 + 33 = 36 from
    // the top. A negative dia falls back to fitting, giving 66 / 2 - 3 = 30 centred at 41.5.
    // Radius bottoms out at 0, and tip is 0 for a 20 px knob.
    const Case cases[] = {
        { 0, 0, 100, 100, 0,    50, 50, 47, 41.34f },     // fits its bounds
        { 0, 0, 66, 83, 66,     33, 36, 33, 26.5f },      // hangs from the top at its diameter
        { 10, 20, 60, 200, 0,   40, 120, 27, 20.14f },    // the smaller side decides
        { 0, 0, 66, 83, -5,     33, 41.5f, 30, 23.32f },   // a negative diameter is ignored
        { 0, 0, 20, 20, 0,      10, 10, 7, 0 },           // too small for a pointer
        { 0, 0, 4, 4, 0,        2, 2, 0, 0 },             // smaller than the margins
        { 0, 0, 0, 0, 0,        0, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        const auto k = px04ui::Look::knobGeometry (c.x, c.y, c.w, c.h, c.dia);
        SCOPED_TRACE (testing::Message() << c.w << "x" << c.h << " dia " << c.dia);
        EXPECT_FLOAT_EQ (k.cx, c.cx);
        EXPECT_FLOAT_EQ (k.cy, c.cy);
        EXPECT_FLOAT_EQ (k.radius, c.r);
        EXPECT_NEAR (k.tip, c.tip, 1e-4f);
        // Skirt and pointer width follow the tip at fixed ratios, so they reach zero together.
        EXPECT_NEAR (k.skirt, 0.8f * c.tip, 1e-4f);
        EXPECT_NEAR (k.pointerWidth, 0.4f * c.tip, 1e-4f);
        EXPECT_GE (k.skirt, 0.0f);
    }
}

TEST_F (LookTest, TinyKnobPaintsNothingOutsideItsBounds)
{
    for (int size : { 2, 6, 10, 16 })
    {
        const auto bounds = juce::Rectangle<int> (20, 20, size, size);
        const auto image = paintKnob (bounds, 0.3f, true, 1.0f, {}, { 0, 0, 60, 60 });
        // Both counts use the same test, and the second covers the bounds plus a one-pixel border.
        // The difference is therefore ink beyond that allowance on the 60 x 60 canvas.
        const auto outside = countPixels (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() > 0; })
                           - countPixels (image, bounds.expanded (1), [] (juce::Colour c) { return c.getAlpha() > 0; });
        EXPECT_EQ (outside, 0) << "knob of " << size;
    }
}

TEST_F (LookTest, IndexMarkSitsNearThePointerTip)
{
    // 100 x 100: centre (50, 50), tip 41.34; the mark covers 0.65..0.95 of the tip's distance.
    struct Case { float pos; float angle; };
    const Case cases[] = { { 0.0f, startAngle }, { 0.5f, juce::MathConstants<float>::twoPi }, { 1.0f, endAngle } };
    for (const auto& c : cases)
    {
        const auto image = paintKnob ({ 0, 0, 100, 100 }, c.pos);
        // 0.8 of the 41.34 tip is about 33.07, the middle of the mark's span. At position 0.5 this
        // samples (50, 16).
        const float d = 0.8f * 41.34f;
        const int x = (int) std::floor (50.0f + d * std::sin (c.angle));
        const int y = (int) std::floor (50.0f - d * std::cos (c.angle));
        EXPECT_TRUE (near (image.getPixelAt (x, y), juce::Colour (0xfff2f2ee), 1)) << "pos " << c.pos;
        // The opposite side of the knob holds no mark.
        const int ox = (int) std::floor (50.0f - d * std::sin (c.angle));
        const int oy = (int) std::floor (50.0f + d * std::cos (c.angle));
        // The looser tolerance of 30 makes sure the far side is not even close to the mark colour.
        EXPECT_FALSE (near (image.getPixelAt (ox, oy), juce::Colour (0xfff2f2ee), 30)) << "pos " << c.pos;
    }
}

TEST_F (LookTest, DiaPropertyHangsTheKnobFromTheTop)
{
    // dia 66 in 66 x 83: centre (33, 36), tip 26.5, so the mark of an upright
    // pointer covers y 10.8..18.8; fitted, the knob is centred lower.
    struct Case { juce::var dia; bool markAtTop; };
    // Integer and double 66 both hang the knob. A string, an unset var and 0 leave it fitted, so
    // the mark is lower and (32, 13) misses it.
    const Case cases[] = { { 66, true }, { 66.0, true }, { juce::var(), false }, { "66", false }, { 0, false } };
    for (const auto& c : cases)
    {
        const auto image = paintKnob ({ 0, 0, 66, 83 }, 0.5f, true, 1.0f, c.dia);
        EXPECT_EQ (near (image.getPixelAt (32, 13), juce::Colour (0xfff2f2ee), 1), c.markAtTop) << c.dia.toString();
    }
}

TEST_F (LookTest, ScaleHasBrighterEndTicksAndDimsWhenDisabled)
{
    // Drawn four times larger so a tick covers whole pixels. With the pointer
    // to the right, tick 5 (straight up) and tick 0 (lower left) are clear.
    const float scale = 4.0f;
    const auto tickPixel = [&] (const juce::Image& image, float angle)
    {
        // 44 is radius 47 minus 3, inside both the long end ticks and the shorter inner ticks.
        const float d = 47.0f - 3.0f;   // between the outer end and both inner ends
        return image.getPixelAt ((int) std::floor ((50.0f + d * std::sin (angle)) * scale),
                                 (int) std::floor ((50.0f - d * std::cos (angle)) * scale));
    };
    const float innerAngle = juce::MathConstants<float>::twoPi;   // tick 5
    const auto markPixel = [&] (const juce::Image& image)
    {
        // At position 0.6 the pointer is at 1.25 pi + 0.9 pi = 2.15 pi, just right of straight up,
        // which keeps it off the sampled ticks.
        const float a = startAngle + 0.6f * (endAngle - startAngle);
        const float d = 0.8f * 41.34f;
        return image.getPixelAt ((int) ((50.0f + d * std::sin (a)) * scale), (int) ((50.0f - d * std::cos (a)) * scale));
    };
    const auto skirtPixel = [&] (const juce::Image& image) { return image.getPixelAt ((int) (38 * scale), (int) (62 * scale)); };

    const auto on = paintKnob ({ 0, 0, 100, 100 }, 0.6f, true, scale);
    const auto off = paintKnob ({ 0, 0, 100, 100 }, 0.6f, false, scale);

    // End ticks are drawn stronger than inner ticks, and disabling lowers both alphas.
    EXPECT_TRUE (near (tickPixel (on, startAngle), qm::col::label.withAlpha ((juce::uint8) 242)));
    EXPECT_TRUE (near (tickPixel (on, innerAngle), qm::col::label.withAlpha ((juce::uint8) 191)));
    EXPECT_TRUE (near (tickPixel (off, startAngle), qm::col::label.withAlpha ((juce::uint8) 97)));
    EXPECT_TRUE (near (tickPixel (off, innerAngle), qm::col::label.withAlpha ((juce::uint8) 76)));

    EXPECT_TRUE (near (markPixel (on), juce::Colour (0xfff2f2ee), 1));
    EXPECT_LT (markPixel (off).getBrightness(), markPixel (on).getBrightness() - 0.3f);
    // (38, 62) falls on the skirt at scale 4, and the skirt must look the same enabled or
    // disabled.
    EXPECT_EQ (skirtPixel (on), skirtPixel (off)) << "skirt keeps its colours when disabled";
}

TEST_F (LookTest, ValueTextShowsMinusSignsAndDependsOnThePalette)
{
    // Code point 0x2212 is the Unicode minus sign. Every hyphen is replaced, including the second
    // one in "-1-2".
    const juce::String minus = juce::String::charToString ((juce::juce_wchar) 0x2212);
    struct Case { juce::String text, shown; bool light; };
    const Case cases[] = {
        { "-3.5 dB", minus + "3.5 dB", false },
        { "-1-2", minus + "1" + minus + "2", false },
        { "12.0 %", "12.0 %", false },
        { "-6.0 dB", minus + "6.0 dB", true },
    };
    for (const auto& c : cases)
    {
        // The palette switch is global. It changes the expected text colour between dim and the
        // label colour.
        qm::col::setLight (c.light);
        juce::Slider slider;
        slider.setLookAndFeel (&look);
        juce::Label label;
        // The label is made a child of a slider because that is the case the look handles itself.
        // The next test shows labels without a slider parent go to the base drawing.
        slider.addAndMakeVisible (label);
        label.setBounds (0, 0, 86, 24);
        label.setFont (px04ui::mono (13.0f, false));
        label.setText (c.text, juce::dontSendNotification);

        juce::Image actual (juce::Image::ARGB, 86, 24, true);
        {
            juce::Graphics g (actual);
            look.drawLabel (g, label);
        }
        juce::Image expected (juce::Image::ARGB, 86, 24, true);
        {
            juce::Graphics g (expected);
            g.setFont (px04ui::mono (13.0f, false));
            g.setColour (c.light ? qm::col::label : px04ui::colours::dim);
            g.drawText (c.shown, 0, 0, 86, 24, juce::Justification::centred, false);
        }
        EXPECT_TRUE (imagesEqual (actual, expected)) << c.text;
        slider.setLookAndFeel (nullptr);
    }
}

TEST_F (LookTest, LabelsOutsideSlidersAreDrawnByTheBaseClass)
{
    juce::Label label ({}, "-12 dB");
    label.setBounds (0, 0, 80, 20);
    juce::LookAndFeel_V4 base;
    juce::Image ours (juce::Image::ARGB, 80, 20, true), theirs (juce::Image::ARGB, 80, 20, true);
    {
        juce::Graphics g (ours);
        look.drawLabel (g, label);
    }
    {
        juce::Graphics g (theirs);
        // The qualified call runs LookAndFeel_V2's drawLabel directly, without virtual dispatch,
        // as the reference image.
        base.juce::LookAndFeel_V2::drawLabel (g, label);
    }
    EXPECT_TRUE (imagesEqual (ours, theirs));
}

TEST_F (LookTest, BubbleIsAPlainGlassBoxWhateverItsTip)
{
    const auto paintBubble = [&] (juce::Point<float> tip)
    {
        juce::Image image (juce::Image::ARGB, 100, 60, true);
        juce::Graphics g (image);
        EmptyBubble bubble;
        look.drawBubble (g, bubble, tip, { 20.0f, 10.0f, 60.0f, 24.0f });
        return image;
    };
    const auto a = paintBubble ({ 50.0f, 50.0f });
    // Equal images for tips at (50, 50) and (0, 0) show the tip position is ignored. (50, 22) lies
    // inside the 20..80 by 10..34 box, and (50, 36) lies just below it.
    EXPECT_TRUE (imagesEqual (a, paintBubble ({ 0.0f, 0.0f })));
    EXPECT_EQ (a.getPixelAt (50, 22), qm::col::glass2);
    EXPECT_GT (a.getPixelAt (50, 36).getAlpha(), 0) << "a shadow below the box";
    EXPECT_EQ (a.getPixelAt (2, 58).getAlpha(), 0);
}

TEST_F (LookTest, ToggleButtonIsAHardwareKeyWithItsLed)
{
    for (bool on : { false, true })
    {
        juce::ToggleButton button ("IN");
        button.setBounds (0, 0, 84, 22);
        button.setToggleState (on, juce::dontSendNotification);
        juce::Image viaLook (juce::Image::ARGB, 84, 22, true), direct (juce::Image::ARGB, 84, 22, true);
        {
            juce::Graphics g (viaLook);
            look.drawToggleButton (g, button, false, false);
        }
        {
            juce::Graphics g (direct);
            // The toggle must paint exactly what Key::paintKey paints with these arguments, with
            // the toggle state passed as the lit flag.
            qm::Key::paintKey (g, { 0.0f, 0.0f, 84.0f, 22.0f }, "IN", false, false, true, true, on, 0, 8.5f, qm::col::led);
        }
        EXPECT_TRUE (imagesEqual (viaLook, direct)) << "toggle " << on;
    }
}

TEST_F (LookTest, TextButtonBackgroundBrightensWithTheState)
{
    struct Case { bool highlighted, down; int fill; };
    // Fill alpha rises from 0x05 to 0x0d when highlighted and to 0x14 when down. When down, the
    // highlight adds nothing more.
    const Case cases[] = { { false, false, 0x05 }, { true, false, 0x0d }, { false, true, 0x14 }, { true, true, 0x14 } };
    for (const auto& c : cases)
    {
        juce::TextButton button ("OK");
        button.setBounds (0, 0, 60, 20);
        juce::Image image (juce::Image::ARGB, 60, 20, true);
        juce::Graphics g (image);
        look.drawButtonBackground (g, button, juce::Colours::red, c.highlighted, c.down);
        EXPECT_EQ (image.getPixelAt (30, 10).getAlpha(), c.fill);
        // No pixel has more red than blue, so the red colour passed in never shows up in the
        // paint.
        EXPECT_EQ (countPixels (image, image.getBounds(), [] (juce::Colour p) { return p.getRed() > p.getBlue(); }), 0)
            << "the background colour passed in is not used";
    }
}

TEST_F (LookTest, PopupMenuItemsHighlightTickAndGlow)
{
    struct Case { bool active, highlighted, ticked; bool selBar, led; juce::Colour ink; int maxInkAlpha; };
    // The selection bar appears only for an active, highlighted item. The tick LED appears
    // whenever the item is ticked, active or not. An active item that is neither highlighted nor
    // ticked draws its text with alpha 0xb8 at most, and inactive text uses the legend colour.
    const Case cases[] = {
        { true,  false, false, false, false, qm::col::warm,   0xb8 },
        { true,  true,  false, true,  false, qm::col::warm,   0xff },
        { true,  false, true,  false, true,  qm::col::warm,   0xff },
        { false, true,  true,  false, true,  qm::col::legend, 0xff },
        { false, false, false, false, false, qm::col::legend, 0xff },
    };
    for (const auto& c : cases)
    {
        juce::Image image (juce::Image::ARGB, 200, 26, true);
        {
            juce::Graphics g (image);
            look.drawPopupMenuItem (g, { 0, 0, 200, 26 }, false, c.active, c.highlighted, c.ticked, false,
                                    "Drum Bus", {}, nullptr, nullptr);
        }
        SCOPED_TRACE (testing::Message() << c.active << c.highlighted << c.ticked);
        EXPECT_EQ (image.getPixelAt (190, 3) == qm::col::selBot, c.selBar);
        EXPECT_EQ (image.getPixelAt (16, 13) == qm::col::led, c.led);
        const auto textArea = juce::Rectangle<int> (30, 0, 170, 26);
        juce::Colour strongest;
        for (int y = 0; y < 26; ++y)
            for (int x = 30; x < 200; ++x)
                if (image.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                    strongest = image.getPixelAt (x, y);
        EXPECT_EQ ((int) strongest.getAlpha(), c.maxInkAlpha);
        // Under the selection bar the strongest pixel may belong to the bar, not the text, so its
        // colour is checked only when there is no bar.
        if (! c.selBar)
        {
            EXPECT_TRUE (near (strongest.withAlpha ((juce::uint8) 255), c.ink, 3)) << strongest.toDisplayString (true);
        }
        EXPECT_GT (countPixels (image, textArea, [] (juce::Colour p) { return p.getAlpha() > 0; }), 40);
    }
}

TEST_F (LookTest, PopupMenuItemSizes)
{
    int w = 0, h = 0;
    // For a separator the text and the standard height of 17 still give a fixed 50 x 9.
    look.getIdealPopupMenuItemSize ({}, true, 17, w, h);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 9);

    for (int standard : { 0, 17, 40 })
    {
        look.getIdealPopupMenuItemSize ("Vocal", false, standard, w, h);
        // Items are 26 px tall whatever standard height is passed, including 0.
        EXPECT_EQ (h, 26);
    }
    int lower = 0, upper = 0, longer = 0;
    look.getIdealPopupMenuItemSize ("vocal", false, 17, lower, h);
    look.getIdealPopupMenuItemSize ("VOCAL", false, 17, upper, h);
    look.getIdealPopupMenuItemSize ("VOCAL BUS", false, 17, longer, h);
    EXPECT_EQ (lower, upper) << "items are measured in upper case";
    EXPECT_GT (longer, upper);
    EXPECT_GT (upper, 54);
    EXPECT_EQ (look.getPopupMenuBorderSize(), 5);
}

TEST_F (LookTest, PopupMenuBackgroundIsGlassWithAnEdge)
{
    juce::Image image (juce::Image::ARGB, 120, 80, true);
    {
        juce::Graphics g (image);
        look.drawPopupMenuBackground (g, 120, 80);
    }
    EXPECT_EQ (image.getPixelAt (60, 40), qm::col::glass2);
    EXPECT_EQ (image.getPixelAt (0, 40), qm::col::edge);
    EXPECT_EQ (image.getPixelAt (119, 79), qm::col::edge);
    EXPECT_GT (image.getPixelAt (60, 1).getBrightness(), qm::col::glass2.getBrightness());
}

TEST_F (LookTest, ComboBoxIsACellWithAnOutlineAndAChevron)
{
    juce::ComboBox box;
    box.setBounds (0, 0, 160, 26);
    juce::Image image (juce::Image::ARGB, 160, 26, true);
    {
        juce::Graphics g (image);
        // The button area is the right 30 px, from 130 to 160, so the chevron is drawn around x
        // 144.
        look.drawComboBox (g, 160, 26, false, 130, 0, 30, 26, box);
    }
    EXPECT_EQ (image.getPixelAt (20, 13), px04ui::colours::cell);
    EXPECT_EQ (image.getPixelAt (80, 0), px04ui::colours::line);
    EXPECT_EQ (image.getPixelAt (80, 25), px04ui::colours::line);
    // The chevron's tip at (144, 15.6) is drawn over the cell in the dim colour.
    EXPECT_GT (image.getPixelAt (144, 15).getBrightness(), px04ui::colours::cell.getBrightness() + 0.2f);

    juce::Label label;
    look.positionComboBoxText (box, label);
    // The text sits 5 px in from the left and 1 px down, with width stopping at the button's left
    // edge of 130.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (5, 1, 130, 24));
    EXPECT_EQ (label.getFont(), px04ui::sans (15.0f, 1, 0.0f));
}

TEST_F (LookTest, TooltipsOpenAwayFromTheCentreAndStayInside)
{
    const juce::Rectangle<int> parent (0, 0, 800, 600);
    const juce::String tip = "Lifting starts below this level.";
    // Width depends only on the text, so later placements are checked against this one.
    const auto size = look.getTooltipBounds (tip, { 100, 100 }, parent);

    struct Case { juce::Point<int> at; int right, bottom; int left, top; };
    // Each axis is chosen on its own. Right of centre, the box's right edge sits 12 px left of the
    // point; below centre, its bottom sits 8 px above it. Otherwise the box starts 12 px right of
    // the point and 18 px below it. A point exactly at the centre counts as not past it.
    const Case cases[] = {
        { { 600, 500 }, 600 - 12, 500 - 8, -1, -1 },     // right and below: up and to the left
        { { 100, 100 }, -1, -1, 100 + 12, 100 + 18 },     // left and above: down and to the right
        { { 600, 100 }, 600 - 12, -1, -1, 100 + 18 },     // each direction chosen on its own
        { { 400, 300 }, -1, -1, 400 + 12, 300 + 18 },     // the centre itself is not past it
    };
    for (const auto& c : cases)
    {
        const auto r = look.getTooltipBounds (tip, c.at, parent);
        SCOPED_TRACE (testing::Message() << c.at.x << "," << c.at.y);
        EXPECT_EQ (r.getWidth(), size.getWidth());
        if (c.right >= 0) { EXPECT_EQ (r.getRight(), c.right); }
        if (c.bottom >= 0) { EXPECT_EQ (r.getBottom(), c.bottom); }
        if (c.left >= 0) { EXPECT_EQ (r.getX(), c.left); }
        if (c.top >= 0) { EXPECT_EQ (r.getY(), c.top); }
    }

    // Points near the top-right and bottom-left corners must still give boxes inside the parent.
    EXPECT_TRUE (parent.contains (look.getTooltipBounds (tip, { 795, 2 }, parent)));
    EXPECT_TRUE (parent.contains (look.getTooltipBounds (tip, { 2, 598 }, parent)));

    const auto longTip = look.getTooltipBounds (juce::String::repeatedString ("Voicing of the Weight stage. ", 6), { 10, 10 }, parent);
    // A long tip is held to about 280 px of width and wraps onto more lines instead.
    EXPECT_LE (longTip.getWidth(), 280 + 20);
    EXPECT_GT (longTip.getHeight(), 2 * size.getHeight() - 14) << "long tips wrap";
}

TEST_F (LookTest, ResizeDotsBrightenOnHoverAndDrag)
{
    const auto dotAlpha = [&] (bool over, bool dragging)
    {
        juce::Image image (juce::Image::ARGB, 40, 40, true);
        juce::Graphics g (image);
        look.drawCornerResizer (g, 40, 40, over, dragging);
        int m = 0;
        // The three points sample the dots near the corner, and the strongest alpha among them
        // stands for the dots' brightness.
        for (auto p : { juce::Point<int> (33, 33), juce::Point<int> (28, 33), juce::Point<int> (33, 28) })
            m = juce::jmax (m, (int) image.getPixelAt (p.x, p.y).getAlpha());
        return m;
    };
    const int idle = dotAlpha (false, false);
    EXPECT_GT (idle, 0);
    // Hovering and dragging give the same brightness, so either state lights the dots the same
    // way.
    EXPECT_EQ (dotAlpha (true, false), dotAlpha (false, true));
    EXPECT_NEAR ((float) dotAlpha (true, false) / (float) idle, (float) 0xcc / (float) 0x59, 0.1f);
}
} // namespace
