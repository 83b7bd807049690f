/*
 * Checks that hovering a knob brightens its pointer and its value text, and that leaving restores
 * both. It renders snapshots with the mouse away, over and then outside again, and compares one
 * pointer pixel and the brightest value-box pixel across them.
 */
#include "ui/Fonts.h"
#include "ui/Knob.h"
#include "ui/Look.h"
#include "ui/Palette.h"

#include "tests/display/MoveMouse.h"

#include <gtest/gtest.h>

namespace
{
// Returns the highest brightness among pixels with alpha above 0x60, so transparent background and
// faint edges are ignored; an area with no such pixel gives 0.
float brightest (const juce::Image& image, juce::Rectangle<int> area)
{
    float b = 0.0f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0x60)
                b = juce::jmax (b, image.getPixelAt (x, y).getBrightness());
    return b;
}

// Hovering a knob lightens its pointer and its value text; leaving restores both.
TEST (KnobHover, PointerAndValueTextLightUpWhileTheMouseIsOver)
{
    // Fixes the palette to its dark set, so the brightness comparisons are made against one known
    // palette.
    qm::col::setLight (false);
    juce::SharedResourcePointer<px04ui::Fonts> fonts;
    px04ui::Look look;
    px04ui::Knob knob (true, "Input");
    knob.setLookAndFeel (&look);
    knob.setRange (-24.0, 24.0, 0.1);
    knob.setValue (0.0);   // pointer straight up
    knob.setBounds (100, 100, 90, 110);
    knob.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    knob.setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    // The knob area is 90 x 86 above the 24-high value box: centre (45, 43), tip 33.9,
    // so (45, 29) lies on the pointer's body below its index mark.
    const auto body = [&] (const juce::Image& image) { return image.getPixelAt (45, 29); };
    const auto valueBox = juce::Rectangle<int> (0, 86, 90, 24);

    const auto inside = knob.getScreenBounds().getTopLeft() + juce::Point<int> (45, 43);
    const auto outside = inside + juce::Point<int> (300, 300);

    // The baseline snapshot is taken with the mouse away, so it carries no hover state.
    ASSERT_TRUE (moveMouseTo (knob, outside));
    const auto away = knob.createComponentSnapshot (knob.getLocalBounds(), true, 1.0f);
    ASSERT_TRUE (moveMouseTo (knob, inside));
    ASSERT_TRUE (knob.isMouseOverOrDragging());
    const auto over = knob.createComponentSnapshot (knob.getLocalBounds(), true, 1.0f);
    ASSERT_TRUE (moveMouseTo (knob, outside));
    const auto left = knob.createComponentSnapshot (knob.getLocalBounds(), true, 1.0f);

    EXPECT_GT (body (over).getBrightness(), body (away).getBrightness());
    // After leaving, the pointer pixel must match the baseline exactly, not just be darker than
    // the hovered one.
    EXPECT_EQ (body (left), body (away));
    EXPECT_GT (brightest (over, valueBox), brightest (away, valueBox));
    EXPECT_FLOAT_EQ (brightest (left, valueBox), brightest (away, valueBox));

    knob.setLookAndFeel (nullptr);
}
} // namespace
