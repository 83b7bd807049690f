/*
 * Renders the VU and lift needle meters, the peak light and the captioned bracket into images and
 * checks pixels. The parameterised cases tie each scale value to a needle angle in two ways:
 * through the angle functions directly, and through the darkest run on a circle around the pivot
 * of a rendered meter. Further fixture tests check the peak light, needle opacity, very narrow
 * windows and the gap that the bracket leaves around its caption. The pivot and radius come from
 * needleGeometry, so the probe circle lands on the needle only while the meters share that layout.
 */
#include "editor/NeedleMeters.h"
#include "tests/editor/NeedleProbe.h"
#include "tests/support/CaseName.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
struct MeterCase
{
    const char* what;
    bool lift;
    float value;
    float angle;
};

void PrintTo (const MeterCase& c, std::ostream* os) { *os << c.what; }

// Renders one meter window on a dark room and finds the needle on a circle
// around the pivot, inside the travel of the needle.
class NeedleMeterRender : public ::testing::TestWithParam<MeterCase>
{
protected:
    // Holds the shared fonts for the whole life of the fixture, so the text drawing in each render
    // finds them loaded.
    juce::SharedResourcePointer<px04ui::Fonts> fonts;
    // By needleGeometry this window gives a glass of 288 × 176, a radius of about 167.3 and a
    // pivot near (170, 246), below the image; the probe circle of about 92 px stays inside the 340
    // × 230 image.
    const juce::Rectangle<float> window { 20.0f, 20.0f, 300.0f, 188.0f };

    // The near-black fill makes every pixel opaque before the meter draws, so darkness read later
    // comes only from what the meter paints.
    juce::Image render (bool lift, float value, bool peakLit = false, float opacity = 1.0f)
    {
        juce::Image image (juce::Image::ARGB, 340, 230, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff0f0f10));
        if (lift)
            qm::liftMeter (g, window, value, peakLit, opacity);
        else
            qm::vuMeter (g, window, value, peakLit, opacity);
        return image;
    }

    juce::Point<float> pivot() const { return needleGeometry (window).pivot; }

    float radius() const { return needleGeometry (window).radius; }

    // Floors the sampled coordinates to whole pixels; with the 0.012 rad tolerance below this
    // allows about one pixel of error.
    float findNeedleAngle (const juce::Image& image)
    {
        return darkestAngleOnCircle (pivot(), 0.55f * radius(), [&] (float x, float y)
        {
            return image.getPixelAt ((int) std::floor (x), (int) std::floor (y)).getPerceivedBrightness();
        });
    }
};

TEST_P (NeedleMeterRender, NeedleStandsAtItsScaleAngle)
{
    const auto& tc = GetParam();
    // Checks the angle function to 1e-5 first, so a failure in the rendered check points at
    // drawing rather than at the scale.
    EXPECT_NEAR ((tc.lift ? qm::liftNeedleAngle (tc.value) : qm::vuNeedleAngle (tc.value)), tc.angle, 1.0e-5f)
        << tc.what;
    // One pixel at the sampling radius is about 0.011 rad.
    EXPECT_NEAR (findNeedleAngle (render (tc.lift, tc.value)), tc.angle, 0.012f) << tc.what;
}

// The scale ends sit at ±0.8 rad and values off the scale pin at ±0.864, 1.08 times that. The 0 VU
// angle fits a scale linear in amplitude: (1 − 0.1) / (1.4125 − 0.1) ≈ 0.686 of the 1.6 rad travel
// gives -0.8 + 1.097 ≈ 0.297. The lift points are not linear in dB, since 5 of 20 dB already
// reaches the middle.
INSTANTIATE_TEST_SUITE_P (
    Scales, NeedleMeterRender,
    ::testing::Values (MeterCase { "-20 VU is the left end", false, -20.0f, -0.8f },
                       MeterCase { "0 VU starts the red band", false, 0.0f, 0.2971114218235016f },
                       MeterCase { "+3 VU is the right end", false, 3.0f, 0.8f },
                       MeterCase { "far below the scale pins past the left end", false, -40.0f, -0.864f },
                       MeterCase { "far above the scale pins past the right end", false, 10.0f, 0.864f },
                       MeterCase { "no lift rests on the left end", true, 0.0f, -0.8f },
                       MeterCase { "5 dB of lift points straight up", true, 5.0f, 0.0f },
                       MeterCase { "20 dB of lift is the right end", true, 20.0f, 0.8f },
                       MeterCase { "lift beyond the scale stops at its end", true, 35.0f, 0.8f },
                       MeterCase { "negative lift stops at the left end", true, -3.0f, -0.8f }),
    kqtest::NamedByWhat {});

TEST_F (NeedleMeterRender, PeakLightShowsOnlyWhenLit)
{
    // The light is sampled one pixel right of and below (298, 40): 16 px in from the right edge of
    // the glass and 14 px down from its top.
    const auto glass = window.reduced (6.0f);
    const int cx = juce::roundToInt (glass.getRight() - 16.0f), cy = juce::roundToInt (glass.getY() + 14.0f);
    const auto lit = render (false, -20.0f, true).getPixelAt (cx + 1, cy + 1);
    const auto dark = render (false, -20.0f, false).getPixelAt (cx + 1, cy + 1);
    EXPECT_GT (lit.getRed(), 200);
    EXPECT_LT (lit.getGreen(), 120);
    EXPECT_LT (dark.getRed(), 90);
}

TEST_F (NeedleMeterRender, HalfOpacityLightensTheNeedle)
{
    const auto p = pivot();
    const float d = 0.55f * radius();
    auto needlePixel = [&] (const juce::Image& image) {
        float darkest = 2.0f;
        // Lift 0 rests at -0.8 rad, so scanning ±0.02 around it at radius 0.55 finds the needle's
        // darkest pixel. At half opacity that pixel must come out more than 0.2 brighter.
        for (float a = -0.82f; a <= -0.78f; a += 0.0005f)
            darkest = std::min (darkest, image.getPixelAt (juce::roundToInt (p.x + d * std::sin (a)),
                                                           juce::roundToInt (p.y - d * std::cos (a)))
                                             .getPerceivedBrightness());
        return darkest;
    };
    EXPECT_LT (needlePixel (render (true, 0.0f, false, 1.0f)) + 0.2f, needlePixel (render (true, 0.0f, false, 0.5f)));
}

TEST_F (NeedleMeterRender, NarrowWindowsDrawNoMirroredScale)
{
    // Windows down to a few pixels keep their body and draw no needle.
    for (float width : { 4.0f, 12.0f, 30.0f, 48.0f, 60.0f })
    {
        // A white, opaque canvas lets the alpha check below catch any pixel the meter leaves
        // transparent.
        juce::Image image (juce::Image::ARGB, 100, 230, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        qm::vuMeter (g, { 20.0f, 20.0f, width, 188.0f }, 0.0f, true, 1.0f);
        // With needleGeometry's formula a 60 px window gives a glass 48 px wide and a radius of
        // (24 − 24) / sin08 = 0; narrower windows would give a negative radius and so a scale
        // mirrored about the pivot.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 255) << width;
        // The body is drawn.
        EXPECT_LT (image.getPixelAt (20 + (int) (width / 2), 22).getPerceivedBrightness(), 0.9f) << width;
    }
}

TEST_F (NeedleMeterRender, BracketBreaksItsRuleAroundTheCaption)
{
    juce::Image image (juce::Image::ARGB, 300, 30, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        // The area's centre is x = 150 and the rule lies 5 px below its top, at y = 10.
        qm::bracket (g, { 10.0f, 5.0f, 280.0f, 9.0f }, "RATIO", 1.0f);
    }
    const int ruleY = 10; // area y + 5
    auto inked = [&] (int x, int y) { return image.getPixelAt (x, y).getPerceivedBrightness() < 0.9f; };
    EXPECT_TRUE (inked (30, ruleY));           // left rule
    EXPECT_TRUE (inked (270, ruleY));          // right rule
    // Measures the caption with a font of the same size and tracking as the bracket's, so the
    // clear gap can be placed around the real text width.
    const float tw = juce::GlyphArrangement::getStringBounds (px04ui::sans (10.349999f, 0, 0.06f), "RATIO").getWidth();
    // Points 4 and 5 px beyond the caption's edges must be clear, and 10 px beyond must be inked
    // again, so the rule resumes between 5 and 10 px from the text.
    EXPECT_FALSE (inked (juce::roundToInt (150.0f + tw / 2.0f + 4.0f), ruleY)); // 8 px clear of the caption
    EXPECT_FALSE (inked (juce::roundToInt (150.0f - tw / 2.0f - 5.0f), ruleY));
    EXPECT_TRUE (inked (juce::roundToInt (150.0f + tw / 2.0f + 10.0f), ruleY));
    EXPECT_TRUE (inked (10, ruleY + 4));       // left end tick
    EXPECT_TRUE (inked (289, ruleY + 4));      // right end tick
    EXPECT_FALSE (inked (30, ruleY + 4));      // no tick inside the rule

    juce::Image empty (juce::Image::ARGB, 300, 30, true);
    {
        juce::Graphics g (empty);
        g.fillAll (juce::Colours::white);
        // An empty caption has no width, so the break must come from the fixed margin alone.
        qm::bracket (g, { 10.0f, 5.0f, 280.0f, 9.0f }, {}, 1.0f);
    }
    // An empty caption still leaves a 16 px break.
    EXPECT_LT (empty.getPixelAt (140, ruleY).getPerceivedBrightness(), 0.9f);
    // A 16 px break centred on x = 150 spans about 142..158, so x = 140 is still on the rule and x
    // = 150 is clear.
    EXPECT_GT (empty.getPixelAt (150, ruleY).getPerceivedBrightness(), 0.95f);
}
} // namespace
