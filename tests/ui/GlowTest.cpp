/*
 * Renders one glyph three ways into an 80 x 60 image: plain text, glow in an opaque colour, and
 * glow in the same colour at half alpha. Wherever the plain glyph leaves a pixel empty, both glow
 * renders must show the same halo alpha, within a fixed ceiling. The first fully opaque glyph
 * pixel must show the text composited over its halo. The fixture keeps the shared font set alive
 * while drawing.
 */
#include "ui/Fonts.h"
#include "ui/Glow.h"

#include <gtest/gtest.h>

namespace
{
class GlowTest : public ::testing::Test
{
protected:
    juce::SharedResourcePointer<px04ui::Fonts> fonts;

    // Both branches use the same text, area, font and justification, so only the halo tells the
    // images apart.
    static juce::Image draw (juce::Colour colour, bool withHalo)
    {
        juce::Image image (juce::Image::ARGB, 80, 60, true);
        juce::Graphics g (image);
        const auto font = px04ui::sans (40.0f, 2, 0.0f);
        const juce::Rectangle<float> area (10.0f, 5.0f, 60.0f, 50.0f);
        if (withHalo)
            qm::glow (g, "I", area, font, colour, juce::Justification::centred);
        else
        {
            g.setColour (colour);
            g.setFont (font);
            g.drawText ("I", area, juce::Justification::centred, false);
        }
        return image;
    }
};

TEST_F (GlowTest, HaloAlphaIsFixedWhateverTheTextAlpha)
{
    const auto opaque = juce::Colour (0xfff3e3c3);
    const auto translucent = opaque.withAlpha ((juce::uint8) 0x80);

    const auto plain = draw (opaque, false);
    const auto full = draw (opaque, true);
    const auto half = draw (translucent, true);

    int haloPixels = 0;
    for (int y = 0; y < plain.getHeight(); ++y)
        for (int x = 0; x < plain.getWidth(); ++x)
        {
            if (plain.getPixelAt (x, y).getAlpha() != 0)
                continue;
            // Outside the text itself only halo copies draw, at most two over
            // a pixel: 0x29 each.
            const auto a = full.getPixelAt (x, y).getAlpha();
            EXPECT_EQ (a, half.getPixelAt (x, y).getAlpha()) << x << "," << y;
            // One halo copy gives 0x29 (41); two overlapping copies give about 75, which stays
            // below 0x4c.
            EXPECT_LE (a, 0x4c) << x << "," << y;
            haloPixels += a > 0 ? 1 : 0;
        }
    EXPECT_GT (haloPixels, 40);

    // Inside the stem the text sits over its halo at its own alpha.
    bool foundStem = false;
    for (int y = 0; y < plain.getHeight() && ! foundStem; ++y)
        for (int x = 0; x < plain.getWidth() && ! foundStem; ++x)
            if (plain.getPixelAt (x, y).getAlpha() == 0xff)
            {
                foundStem = true;
                // Opaque text hides its halo, so the pixel is exactly the text colour.
                EXPECT_EQ (full.getPixelAt (x, y), opaque);
                const auto a = half.getPixelAt (x, y).getAlpha();
                // Half-alpha text over one halo copy comes to about 148, above 0x80 and below
                // 0xc0.
                EXPECT_GT (a, 0x80);
                EXPECT_LT (a, 0xc0);
            }
    EXPECT_TRUE (foundStem);
}
} // namespace
