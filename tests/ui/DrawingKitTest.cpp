/*
 * Checks the drawing helpers by rendering into offscreen ARGB images and comparing pixels. The
 * cabinet grain is rebuilt with an independent generator and compared byte by byte. The cabinet
 * fill is compared with a flat face under tiled grain, and its gradient is checked through row
 * averages. The glow test renders one glyph plain, with a halo at full alpha and with a halo at
 * half alpha. The logo tests count exact colours in both drawables and check how long the shared
 * object lives. Palette colours are process-wide, so the cabinet fixture puts them back on the
 * dark set around each test.
 */
#include "ui/Cabinet.h"
#include "ui/Fonts.h"
#include "ui/Glow.h"
#include "ui/Logo.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

namespace
{
// The generator the grain is specified by, written out independently of the
// framework's Random: a 48-bit LCG seeded with "ZORV", output bits 16..47.
struct Lcg48
{
    // The four characters fill the low 32 bits, 'Z' highest; the state stays within 48 bits
    // because next() masks it after every step.
    std::uint64_t s = ((std::uint64_t) 'Z' << 24) | ('O' << 16) | ('R' << 8) | 'V';
    float next()
    {
        // One step is state = state * multiplier + 11 modulo 2^48; unsigned 64-bit wraparound
        // keeps the low 48 bits exact, so the mask alone gives the right result.
        s = (s * 0x5DEECE66DULL + 11) & ((1ULL << 48) - 1);
        const auto n = (std::uint32_t) (s >> 16);
        // Scales the 32-bit output into [0, 1). The clamp catches outputs that round up in float:
        // n = 0xFFFFFFFF gives 1.0f before the clamp and 1 - 2^-23 after it.
        return std::min ((float) n * 0x1p-32f, 1.0f - 0x1p-23f);
    }
};

std::uint8_t alphaByte (float a)
{
    // Clamps and then rounds to the nearest byte: 0.03 gives round(7.65) = 8, anything at or below
    // 0 gives 0, and anything at or above 1 gives 255.
    return a <= 0.0f ? 0 : a >= 1.0f ? 255 : (std::uint8_t) juce::roundToInt (a * 255.0f);
}

TEST (CabinetGrain, FollowsTheFixedGeneratorRowByRow)
{
    const auto& grain = qm::cabinetGrain();
    ASSERT_EQ (grain.getWidth(), 128);
    ASSERT_EQ (grain.getHeight(), 128);
    EXPECT_EQ (grain.getFormat(), juce::Image::ARGB);
    // cabinetGrain returns a reference, so the same address on two calls shows the image is built
    // once and kept.
    EXPECT_EQ (&grain, &qm::cabinetGrain()) << "made once";

    // One draw is used per pixel in row-major order, so these loops must visit y outer and x inner
    // to stay in step with the grain.
    Lcg48 gen;
    int black = 0, white = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
        {
            const auto u = gen.next();
            const bool dark = u < 0.5f;
            // A dark pixel maps u in [0, 0.5) to alpha up to 0.06, at most byte 15. A light one
            // maps to at most 0.025, byte 6. For example, u = 0.25 gives 0.03, byte 8, and u = 0.9
            // gives 0.02, byte 5.
            const auto expected = alphaByte (dark ? u * 0.12f : (u - 0.5f) * 0.05f);
            const auto pixel = grain.getPixelAt (x, y);
            ASSERT_EQ (pixel.getAlpha(), expected) << x << "," << y;
            // Pixels whose expected alpha rounds to 0 carry no speck, so their colour is not
            // compared or counted.
            if (expected > 0)
            {
                // Red above 128 marks a light speck, and red at or below 128 marks a dark one.
                ASSERT_EQ (pixel.getRed() > 128, ! dark) << x << "," << y;
                (dark ? black : white)++;
            }
        }
    // About half of the 16384 draws fall on each side, less those that round to zero alpha, so
    // both counts stay well above these floors.
    EXPECT_GT (black, 5000);
    EXPECT_GT (white, 3000);
}

class CabinetTest : public ::testing::Test
{
protected:
    void SetUp() override { qm::col::setLight (false); }
    // Passes through the light set before ending on the dark one, since tests here write palette
    // entries directly.
    void TearDown() override { qm::col::setLight (false); qm::col::setLight (true); qm::col::setLight (false); }
};

// With a flat face the cabinet is the face colour with the grain composited
// over it, tile by tile from the graphics origin.
TEST_F (CabinetTest, GrainTilesFromTheOriginOverTheFace)
{
    const juce::Colour flat (0xff808080);
    // With equal top and bottom colours any vertical gradient vanishes, so only the grain varies
    // inside the border.
    qm::col::faceTop = qm::col::faceBot = flat;

    juce::Image image (juce::Image::ARGB, 300, 300, true);
    {
        juce::Graphics g (image);
        qm::cabinet (g, { 0.0f, 0.0f, 300.0f, 300.0f }, 8.0f);
    }

    juce::Image expected (juce::Image::ARGB, 300, 300, true);
    {
        juce::Graphics g (expected);
        g.fillAll (flat);
        // Tiles start at 0, 128 and 256 on each axis; the last tile is clipped at 300.
        for (int ty = 0; ty < 300; ty += 128)
            for (int tx = 0; tx < 300; tx += 128)
                g.drawImageAt (qm::cabinetGrain(), tx, ty);
    }

    // (128, 128) is the first pixel of a new tile and (255, 150) is the last column of the second,
    // so tile seams are checked as well as tile interiors.
    for (const auto p : { juce::Point<int> (20, 20), juce::Point<int> (130, 40), juce::Point<int> (200, 260),
                          juce::Point<int> (128, 128), juce::Point<int> (255, 150) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), expected.getPixelAt (p.x, p.y)) << p.x << "," << p.y;

    // The one-pixel edge along the middle of each side, and outside the corners nothing.
    EXPECT_EQ (image.getPixelAt (150, 0), qm::col::edge);
    EXPECT_EQ (image.getPixelAt (0, 150), qm::col::edge);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
}

TEST_F (CabinetTest, FaceRunsFromTopToBottomColour)
{
    // Uses the light set so the gradient ends are checked there; the fixture returns to dark
    // afterwards.
    qm::col::setLight (true);
    juce::Image image (juce::Image::ARGB, 64, 400, true);
    {
        juce::Graphics g (image);
        qm::cabinet (g, { 0.0f, 0.0f, 64.0f, 400.0f }, 8.0f);
    }
    // Averages over a grain tile's width wash the noise out.
    const auto rowBrightness = [&] (int y)
    {
        float sum = 0;
        for (int x = 8; x < 56; ++x)
            sum += image.getPixelAt (x, y).getBrightness();
        return sum / 48.0f;
    };
    // Rows 4 and 395 lie near the ends of the 400-pixel height, so they should match the
    // gradient's end colours within 0.03.
    EXPECT_NEAR (rowBrightness (4), qm::col::faceTop.getBrightness(), 0.03f);
    EXPECT_NEAR (rowBrightness (395), qm::col::faceBot.getBrightness(), 0.03f);
}

class GlowTest : public ::testing::Test
{
protected:
    // Keeps the shared font set alive while the fixture draws.
    juce::SharedResourcePointer<px04ui::Fonts> fonts;

    // Both paths draw "I" centred in the same area with the same font, so the glyph lands on the
    // same pixels and any difference between the images is halo.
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
            // A pixel the plain glyph leaves transparent can only hold halo.
            if (plain.getPixelAt (x, y).getAlpha() != 0)
                continue;
            // Outside the text itself only halo copies draw, at most two over
            // a pixel: 0x29 each.
            const auto a = full.getPixelAt (x, y).getAlpha();
            // Equal alpha for opaque and half-alpha text shows the halo ignores the text colour's
            // alpha.
            EXPECT_EQ (a, half.getPixelAt (x, y).getAlpha()) << x << "," << y;
            // Two copies of 0x29 (41) stack to 255 * (1 - (214/255)^2), about 75, so 0x4c leaves
            // room for rounding.
            EXPECT_LE (a, 0x4c) << x << "," << y;
            haloPixels += a > 0 ? 1 : 0;
        }
    EXPECT_GT (haloPixels, 40);

    // Inside the stem the text sits over its halo at its own alpha.
    bool foundStem = false;
    // Takes the first fully opaque pixel of the plain glyph in row-major order, which lies inside
    // the stem.
    for (int y = 0; y < plain.getHeight() && ! foundStem; ++y)
        for (int x = 0; x < plain.getWidth() && ! foundStem; ++x)
            if (plain.getPixelAt (x, y).getAlpha() == 0xff)
            {
                foundStem = true;
                EXPECT_EQ (full.getPixelAt (x, y), opaque);
                const auto a = half.getPixelAt (x, y).getAlpha();
                // Text at 0x80 over a single halo copy of 0x29 composites to about 128 + 41 *
                // 127/255, roughly 148, which lies inside these bounds.
                EXPECT_GT (a, 0x80);
                EXPECT_LT (a, 0xc0);
            }
    EXPECT_TRUE (foundStem);
}

// Draws at full opacity into a cleared 200 x 200 image and counts exact colour matches, so
// antialiased edge pixels and anything past 200 are not counted.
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
    // Equal counts show each off-white pixel of the plain logo becomes ink in the light version.
    EXPECT_EQ (countPixels (*logo->onLight, ink), countPixels (*logo->plain, offWhite));
    EXPECT_EQ (countPixels (*logo->onLight, orange), countPixels (*logo->plain, orange));

    // The plain logo must fit inside countPixels' 200-pixel image, or clipped pixels would make
    // the counts above too low.
    EXPECT_LE (logo->plain->getDrawableBounds().getRight(), 200.0f);
}

TEST (Logo, ParsedOncePerSetOfHolders)
{
    {
        juce::SharedResourcePointer<qm::Logo> editor;
        juce::SharedResourcePointer<qm::Logo> paint;
        EXPECT_EQ (&*editor, &*paint);
    }
    // Once both holders leave scope the shared object is gone; the holder after it must build and
    // parse a new one.
    EXPECT_FALSE (juce::SharedResourcePointer<qm::Logo>::getSharedObjectWithoutCreating().has_value());
    juce::SharedResourcePointer<qm::Logo> again;
    EXPECT_NE (again->plain, nullptr);
}
} // namespace
