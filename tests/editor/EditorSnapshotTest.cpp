// The painted panel, checked at canvas points where its colours are fixed.
#include "editor/PluginEditor.h"
#include "tests/editor/MeterFeed.h"
#include "tests/editor/NeedleProbe.h"
#include "tests/support/CaseName.h"
#include "tests/support/EditorProbe.h"
#include "tests/support/WarmFonts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using kqtest::EditorProbe;

struct ScaleCase
{
    const char* what;
    int width;
};

void PrintTo (const ScaleCase& c, std::ostream* os) { *os << c.what; }

class EditorSnapshot : public ::testing::TestWithParam<ScaleCase>
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<PX04AudioProcessor>();
        waitForWarmFonts();
        editor.reset (static_cast<PX04AudioProcessorEditor*> (processor->createEditor()));
        editor->setSize (GetParam().width, GetParam().width * 540 / 760);
        EditorProbe::tick (*editor);
        ASSERT_TRUE (EditorProbe::revealed (*editor));
        scale = (float) GetParam().width / 760.0f;
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    void snapshot() { image = editor->createComponentSnapshot (editor->getLocalBounds()); }

    juce::Colour at (float canvasX, float canvasY) const
    {
        return image.getPixelAt ((int) std::floor (canvasX * scale), (int) std::floor (canvasY * scale));
    }

    static void expectNear (juce::Colour actual, juce::Colour expected, int tolerance, const char* what)
    {
        EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << what << " " << actual.toDisplayString (true);
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << what << " " << actual.toDisplayString (true);
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << what << " " << actual.toDisplayString (true);
    }

    // The darkest point on a circle around a meter's pivot: where its needle is.
    float needleAngle (juce::Rectangle<float> window) const
    {
        const auto meter = needleGeometry (window);
        return darkestAngleOnCircle (meter.pivot, 0.55f * meter.radius,
                                     [this] (float x, float y) { return at (x, y).getPerceivedBrightness(); });
    }

    void feed (float peakDb, float rmsDb, float liftDb) { feedMeters (*processor, peakDb, peakDb, rmsDb, liftDb); }

    std::unique_ptr<PX04AudioProcessor> processor;
    std::unique_ptr<PX04AudioProcessorEditor> editor;
    juce::Image image;
    float scale = 1.0f;
};

TEST_P (EditorSnapshot, PanelAtRest)
{
    snapshot();
    EXPECT_EQ (qm::col::ink, juce::Colour (0xff23201c)) << "the first paint switches to the light panel";

    expectNear (at (1.0f, 1.0f), juce::Colour (0xff0f0f10), 0, "room");
    expectNear (at (758.0f, 538.0f), juce::Colour (0xff0f0f10), 0, "room");
    // The cabinet face: a cream gradient under a faint grain.
    expectNear (at (8.0f, 300.0f), juce::Colour (0xffdcd5c5), 16, "cabinet");

    // AUTO is lit at the default release, FAST is dark; 1:2 is lit at the default ratio.
    expectNear (at (690.3f, 189.0f), juce::Colour (0xffff3b2f), 40, "AUTO LED");
    expectNear (at (634.3f, 189.0f), juce::Colour (0xff3a2a28), 6, "FAST LED");
    expectNear (at (461.3f, 189.0f), juce::Colour (0xffff3b2f), 40, "1:2 LED");
    expectNear (at (406.3f, 189.0f), juce::Colour (0xff3a2a28), 6, "1:1.5 LED");

    // The preset window's dark glass below its sheen.
    expectNear (at (640.0f, 488.0f), juce::Colour (0xff090b0c), 4, "preset window");

    // No audio: every ladder segment is dark.
    expectNear (at (380.0f, 398.0f), juce::Colour (0xff252523), 3, "ladder segment 0 off");
    expectNear (at (380.0f, 242.0f), juce::Colour (0xff271717), 3, "ladder segment 11 off");

    EXPECT_NEAR (needleAngle (EditorProbe::vuWindow (*editor)), -0.8f, 0.02f);
    EXPECT_NEAR (needleAngle (EditorProbe::liftWindow (*editor)), -0.8f, 0.02f);
}

TEST_P (EditorSnapshot, MetersWithSignal)
{
    for (int i = 0; i < 150; ++i)
    {
        feed (-20.0f, -21.0f, 5.0f);
        EditorProbe::tick (*editor);
    }
    snapshot();

    // -20 dBFS peaks light 7 of 12 segments; the 8th stays dark.
    expectNear (at (380.0f, 398.0f), juce::Colour (0xfff3e3c3), 2, "ladder segment 0 on");
    const float pitch = (168.0f - 22.0f) / 12.0f;
    auto segmentCentreY = [&] (int i) { return 404.0f - (float) i * (pitch + 2.0f) - pitch / 2.0f; };
    expectNear (at (380.0f, segmentCentreY (6)), juce::Colour (0xfff3e3c3), 2, "ladder segment 6 on");
    expectNear (at (380.0f, segmentCentreY (7)), juce::Colour (0xff252523), 3, "ladder segment 7 off");

    // RMS 3 dB above -21 dBFS reads -18 dBFS: 0 VU. A lift of 5 dB points straight up.
    EXPECT_NEAR (needleAngle (EditorProbe::vuWindow (*editor)), 0.2971f, 0.02f);
    EXPECT_NEAR (needleAngle (EditorProbe::liftWindow (*editor)), 0.0f, 0.02f);
}

INSTANTIATE_TEST_SUITE_P (Scales, EditorSnapshot,
                          ::testing::Values (ScaleCase { "at 1x, 760 pixels wide", 760 },
                                             ScaleCase { "at 1.5x, 1140 pixels wide", 1140 }),
                          kqtest::NamedByWhat {});
} // namespace
