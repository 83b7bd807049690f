/*
 * Checks that hovering the link glyph brightens its left link's stroke and that leaving restores
 * the colour. It does this in both gain modes, sampling one pixel of a fresh snapshot each time.
 */
#include "ui/Fonts.h"
#include "ui/LinkGlyph.h"
#include "ui/Palette.h"

#include "tests/display/MoveMouse.h"
#include "tests/support/GainModeOwner.h"

#include <gtest/gtest.h>

namespace
{
// The colour of the left link's top stroke at (cx - 4.5, cy - 3.5).
juce::Colour linkColour (px04ui::LinkGlyph& glyph)
{
    const auto image = glyph.createComponentSnapshot (glyph.getLocalBounds(), true, 1.0f);
    // With the 40 x 30 bounds this samples (15, 11): the centre (20, 15) less the 4.5 and 3.5
    // offsets, truncated to a whole pixel.
    return image.getPixelAt (glyph.getWidth() / 2 - 5, glyph.getHeight() / 2 - 4);
}

TEST (LinkGlyphHover, BrightensLinkedAndLightensUnlinkedLinks)
{
    juce::SharedResourcePointer<px04ui::Fonts> fonts;
    GainModeOwner owner;
    px04ui::LinkGlyph glyph (*owner.gainMode);
    glyph.setBounds (100, 100, 40, 30);
    glyph.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    glyph.setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    const auto inside = glyph.getScreenBounds().getCentre();
    const auto outside = inside + juce::Point<int> (200, 200);

    // Mode 1 and then mode 0, so the hover change is checked in both link states.
    for (const int mode : { 1, 0 })
    {
        SCOPED_TRACE (mode);
        *owner.gainMode = mode;
        // Moving out first clears the hover left over from the previous mode before the baseline
        // is taken.
        ASSERT_TRUE (moveMouseTo (glyph, outside));
        const auto away = linkColour (glyph);
        ASSERT_TRUE (moveMouseTo (glyph, inside));
        ASSERT_TRUE (glyph.isMouseOver (false));
        const auto over = linkColour (glyph);
        ASSERT_TRUE (moveMouseTo (glyph, outside));
        EXPECT_EQ (linkColour (glyph), away) << "leaving restores the colour";
        EXPECT_GT (over.getBrightness(), away.getBrightness());
    }
}
} // namespace
