/*
 * Checks the shared Logo resource, which holds a plain drawable and an on-light drawable. The
 * on-light version swaps the plain version's off-white for ink and keeps its orange pixel for
 * pixel. Holders that exist at the same time share one parsed instance, which is released with the
 * last holder and built again on the next request.
 */
#include "ui/Logo.h"

#include <gtest/gtest.h>

namespace
{
// Draws at scale 1 into a transparent 200 x 200 image and counts exact colour matches, so blended
// edge pixels are left out. The inner block destroys the Graphics so drawing is finished before
// pixels are read.
int countPixels (const juce::Drawable& d, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, 200, 200, true);
    {
        juce::Graphics g (image);
        d.draw (g, 1.0f);
    }
    int n = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            n += image.getPixelAt (x, y) == colour ? 1 : 0;
    return n;
}

TEST (Logo, PlainAndLightVersionsShareTheOrange)
{
    juce::SharedResourcePointer<qm::Logo> logo;
    ASSERT_NE (logo->plain, nullptr);
    ASSERT_NE (logo->onLight, nullptr);

    const juce::Colour offWhite (0xffebe7db), orange (0xffd87431), ink (0xff23201c);
    EXPECT_GT (countPixels (*logo->plain, offWhite), 200);
    EXPECT_GT (countPixels (*logo->plain, orange), 50);
    EXPECT_EQ (countPixels (*logo->plain, ink), 0);

    EXPECT_EQ (countPixels (*logo->onLight, offWhite), 0);
    // Matching counts show the on-light version recolours the same shapes instead of drawing
    // different ones.
    EXPECT_EQ (countPixels (*logo->onLight, ink), countPixels (*logo->plain, offWhite));
    EXPECT_EQ (countPixels (*logo->onLight, orange), countPixels (*logo->plain, orange));

    // The logo's right edge stays within the 200 px canvas, so the counts above are not cut short
    // on the right.
    EXPECT_LE (logo->plain->getDrawableBounds().getRight(), 200.0f);
}

TEST (Logo, ParsedOncePerSetOfHolders)
{
    {
        juce::SharedResourcePointer<qm::Logo> editor;
        juce::SharedResourcePointer<qm::Logo> paint;
        EXPECT_EQ (&*editor, &*paint);
    }
    // Once both holders are out of scope no shared Logo remains, so the next holder parses it
    // again.
    EXPECT_FALSE (juce::SharedResourcePointer<qm::Logo>::getSharedObjectWithoutCreating().has_value());
    juce::SharedResourcePointer<qm::Logo> again;
    EXPECT_NE (again->plain, nullptr);
}
} // namespace
