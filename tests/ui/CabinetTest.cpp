#include "ui/Cabinet.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

namespace
{
// The generator the grain is specified by, written out independently of the
// framework's Random: a 48-bit LCG seeded with "ZORV", output bits 16..47.
struct Lcg48
{
    std::uint64_t s = ((std::uint64_t) 'Z' << 24) | ('O' << 16) | ('R' << 8) | 'V';
    float next()
    {
        s = (s * 0x5DEECE66DULL + 11) & ((1ULL << 48) - 1);
        const auto n = (std::uint32_t) (s >> 16);
        return std::min ((float) n * 0x1p-32f, 1.0f - 0x1p-23f);
    }
};

std::uint8_t alphaByte (float a)
{
    return a <= 0.0f ? 0 : a >= 1.0f ? 255 : (std::uint8_t) juce::roundToInt (a * 255.0f);
}

TEST (CabinetGrain, FollowsTheFixedGeneratorRowByRow)
{
    const auto& grain = qm::cabinetGrain();
    ASSERT_EQ (grain.getWidth(), 128);
    ASSERT_EQ (grain.getHeight(), 128);
    EXPECT_EQ (grain.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (&grain, &qm::cabinetGrain()) << "made once";

    Lcg48 gen;
    int black = 0, white = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
        {
            const auto u = gen.next();
            const bool dark = u < 0.5f;
            const auto expected = alphaByte (dark ? u * 0.12f : (u - 0.5f) * 0.05f);
            const auto pixel = grain.getPixelAt (x, y);
            ASSERT_EQ (pixel.getAlpha(), expected) << x << "," << y;
            if (expected > 0)
            {
                ASSERT_EQ (pixel.getRed() > 128, ! dark) << x << "," << y;
                (dark ? black : white)++;
            }
        }
    EXPECT_GT (black, 5000);
    EXPECT_GT (white, 3000);
}

class CabinetTest : public ::testing::Test
{
protected:
    void SetUp() override { qm::col::setLight (false); }
    void TearDown() override { qm::col::setLight (false); qm::col::setLight (true); qm::col::setLight (false); }
};

// With a flat face the cabinet is the face colour with the grain composited
// over it, tile by tile from the graphics origin.
TEST_F (CabinetTest, GrainTilesFromTheOriginOverTheFace)
{
    const juce::Colour flat (0xff808080);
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
        for (int ty = 0; ty < 300; ty += 128)
            for (int tx = 0; tx < 300; tx += 128)
                g.drawImageAt (qm::cabinetGrain(), tx, ty);
    }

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
    EXPECT_NEAR (rowBrightness (4), qm::col::faceTop.getBrightness(), 0.03f);
    EXPECT_NEAR (rowBrightness (395), qm::col::faceBot.getBrightness(), 0.03f);
}
} // namespace
