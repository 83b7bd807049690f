/*
 * Exercises px04ui::Display against a rig processor's input and threshold parameters, driving it
 * with synthetic mouse events and rendering it offscreen. Nothing is a target before the first
 * paint, which records plotArea, so interaction tests paint once and then press, drag or
 * double-click, reading results back as plain values and as begin, set and end entries in a
 * GestureLog. Each test gets one display and processor, so loops that change parameters set their
 * start values again on each turn. Painting tests set display fields directly, render, and count
 * or sample pixels in known rectangles.
 */
#include "WidgetRig.h"

#include "diag/TracePaint.h"
#include "ui/Display.h"

#include <cmath>

namespace
{
using namespace widgetrig;

// A 410 x 270 display: plot (40, 10, 360, 240), so 5 px per dB of level.
class DisplayTest : public WidgetTest
{
protected:
    // The two pointers are the parameters the display drags and resets, and the ones the tests
    // read back.
    DisplayTest()
    {
        display.setBounds (0, 0, 410, 270);
        display.inputParam = &processor.param ("input");
        display.thresholdParam = &processor.param ("threshold");
    }

    float plain (const juce::String& id) { auto& p = processor.param (id); return p.convertFrom0to1 (p.getValue()); }
    // Writes without a gesture; cases call it before opening their GestureLog, so setup writes are
    // not logged.
    void setPlain (const juce::String& id, float v) { auto& p = processor.param (id); p.setValueNotifyingHost (p.convertTo0to1 (v)); }

    // The y of a level on the plot.
    static float yOf (float db) { return 10.0f + px04ui::Display::levelFraction (db) * 240.0f; }

    void paintOnce() { render (display); }

    // Declared before display, so it is built first and destroyed last, outliving the parameter
    // pointers the display keeps.
    RigProcessor processor;
    px04ui::Display display;
};

TEST_F (DisplayTest, ScalesMapLevelsAndReductionOntoThePlot)
{
    struct Case { float db; float level; float reduction; };
    // Level maps +6 dB to 0 and -42 dB to 1, linear and clamped: -18 is halfway, and 48 dB over
    // 240 px gives 5 px per dB. Reduction is dB / 24 clamped to [0, 1]: 6 gives 0.25, 30 gives 1,
    // negatives 0.
    const Case cases[] = {
        { 10.0f, 0.0f, 10.0f / 24.0f },
        { 6.0f, 0.0f, 0.25f },
        { -18.0f, 0.5f, 0.0f },
        { -42.0f, 1.0f, 0.0f },
        { -60.0f, 1.0f, 0.0f },
        { 12.0f, 0.0f, 0.5f },
        { 30.0f, 0.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (px04ui::Display::levelFraction (c.db), c.level) << c.db;
        EXPECT_FLOAT_EQ (px04ui::Display::reductionFraction (c.db), c.reduction) << c.db;
    }
}

TEST_F (DisplayTest, NothingCanBeHitBeforeTheFirstPaint)
{
    GestureLog threshold (processor.param ("threshold"));
    GestureLog input (processor.param ("input"));
    // Points that after a paint would lie at the corner, left of the plot and inside it; before
    // the paint none hovers and no gesture reaches either parameter.
    for (auto at : { juce::Point<float> (0.0f, 0.0f), juce::Point<float> (-20.0f, 5.0f), juce::Point<float> (200.0f, 110.0f) })
    {
        display.mouseMove (mouseAt (display, at, {}));
        display.mouseDown (mouseAt (display, at));
        display.mouseDrag (mouseAt (display, at.translated (0.0f, 40.0f), juce::ModifierKeys::leftButtonModifier, 1, at, true));
        display.mouseUp (mouseAt (display, at.translated (0.0f, 40.0f), {}));
        display.mouseDoubleClick (mouseAt (display, at, juce::ModifierKeys::leftButtonModifier, 2));
        EXPECT_FALSE (display.thresholdHover);
        EXPECT_FALSE (display.driveHover);
    }
    EXPECT_TRUE (threshold.events.empty());
    EXPECT_TRUE (input.events.empty());

    paintOnce();
    EXPECT_EQ (display.plotArea, juce::Rectangle<float> (40.0f, 10.0f, 360.0f, 240.0f));
    // x = 20 is left of the plot at the height of -20 dB, on the threshold tag: a press and
    // release with no movement still make one begin and end.
    display.mouseDown (mouseAt (display, { 20.0f, yOf (-20.0f) }));
    display.mouseUp (mouseAt (display, { 20.0f, yOf (-20.0f) }, {}));
    EXPECT_EQ (threshold.events, (std::vector<std::string> { "begin", "end" }));
}

TEST_F (DisplayTest, ThresholdDragFollowsTheMouseInHalfDecibelSteps)
{
    paintOnce();
    struct Case { float toY; float expected; };
    // -12.3 snaps to -12.5 and -12.2 to -12.0, the nearest half decibel, kept within 0 and -30.
    const Case cases[] = {
        { 10.0f, 0.0f },            // the top of the plot
        { -50.0f, 0.0f },           // above it: still 0
        { 250.0f, -30.0f },         // the bottom is -30, not -42
        { yOf (-12.3f), -12.5f },
        { yOf (-12.2f), -12.0f },
    };
    for (const auto& c : cases)
    {
        // Both the parameter and the display's thresholdDb go back to -20, so every case presses
        // on the line at yOf(-20), y = 140.
        setPlain ("threshold", -20.0f);
        display.thresholdDb = -20.0f;
        GestureLog log (processor.param ("threshold"));
        GestureLog input (processor.param ("input"));
        drag (display, { 200.0f, yOf (-20.0f) }, { (c.toY - yOf (-20.0f)) / 2.0f, (c.toY - yOf (-20.0f)) / 2.0f });
        EXPECT_NEAR (plain ("threshold"), c.expected, 0.001f) << "to y " << c.toY;
        EXPECT_EQ (log.count ("begin"), 1);
        EXPECT_EQ (log.events.back(), "end");
        EXPECT_TRUE (input.events.empty()) << "a threshold drag never drives the input";
        EXPECT_FALSE (display.draggingThreshold);
    }
}

TEST_F (DisplayTest, DriveDragIsRelativeFinerWithShiftAndClamped)
{
    paintOnce();
    struct Case { float start; std::initializer_list<float> steps; bool shift; float expected; };
    // Drive moves 0.2 dB per pixel, upward positive: -120 px is +24, 30 px down is -6, and Shift
    // divides by four. The clamp applies per step, so once -10 + 150 px reaches -24, a 10 px move
    // back gives -22 instead of paying off the overshoot.
    const Case cases[] = {
        { 0.0f, { -60.0f, -60.0f }, false, 24.0f },   // half the plot up: +24 dB
        { 0.0f, { -60.0f, -60.0f }, true, 6.0f },     // with Shift a quarter of that
        { 0.0f, { 30.0f }, false, -6.0f },
        { 10.0f, { -200.0f }, false, 24.0f },         // stops at +24
        { -10.0f, { 150.0f, 150.0f }, false, -24.0f }, // and at -24 ...
        { -10.0f, { 150.0f, -10.0f }, false, -22.0f }, // ... and moves back from there at once
    };
    for (const auto& c : cases)
    {
        setPlain ("input", c.start);
        GestureLog log (processor.param ("input"));
        // y = 200 is 60 px below the threshold line at y = 140, inside the plot, so the press
        // grabs the drive.
        drag (display, { 200.0f, 200.0f }, c.steps, c.shift ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys());
        EXPECT_NEAR (plain ("input"), c.expected, 0.051f) << "from " << c.start;
        EXPECT_EQ (log.count ("begin"), 1);
        EXPECT_EQ (log.count ("end"), 1);
        EXPECT_FALSE (display.draggingDrive);
    }
}

TEST_F (DisplayTest, DoubleClickReturnsTheThingUnderTheMouseToItsDefault)
{
    paintOnce();
    struct Case { bool compressorOn; juce::Point<float> at; bool thresholdReset, inputReset; };
    // Near the line, or on its tag left of the plot, resets threshold to -3; elsewhere in the plot
    // resets input to 0; with the compressor out the line is no target, so the plot beneath it
    // takes the double-click.
    const Case cases[] = {
        { true, { 200.0f, yOf (-20.0f) + 5.0f }, true, false },
        { true, { 10.0f, yOf (-20.0f) }, true, false },      // over the tag, left of the plot
        { true, { 200.0f, 200.0f }, false, true },
        { false, { 200.0f, yOf (-20.0f) }, false, true },    // compressor out: the line can't be grabbed
        { true, { 20.0f, 200.0f }, false, false },           // left of the plot, away from the line
    };
    for (const auto& c : cases)
    {
        setPlain ("threshold", -25.0f);
        setPlain ("input", 7.0f);
        display.compressorOn = c.compressorOn;
        // The set entry shows the plain default to two decimals.
        GestureLog log (processor.param (c.thresholdReset ? "threshold" : "input"));
        display.mouseDoubleClick (mouseAt (display, c.at, juce::ModifierKeys::leftButtonModifier, 2));
        EXPECT_FLOAT_EQ (plain ("threshold"), c.thresholdReset ? -3.0f : -25.0f);
        EXPECT_FLOAT_EQ (plain ("input"), c.inputReset ? 0.0f : 7.0f);
        if (c.thresholdReset || c.inputReset)
            EXPECT_EQ (log.events, (std::vector<std::string> { "begin", c.thresholdReset ? "set -3.00" : "set 0.00", "end" }));
        else
            EXPECT_TRUE (log.events.empty());
    }
}

// The framework delivers a double-click after the second release; should one
// arrive while the drag its second press opened is still open, that drag ends
// before the reset's own gesture begins, so the two never nest.
TEST_F (DisplayTest, DoubleClickBeforeTheSecondReleaseEndsTheOpenDragFirst)
{
    paintOnce();
    struct Case { const char* id; juce::Point<float> at; float start; const char* reset; };
    const Case cases[] = {
        { "input", { 200.0f, 200.0f }, 7.0f, "set 0.00" },
        { "threshold", { 200.0f, yOf (-20.0f) }, -25.0f, "set -3.00" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        setPlain (c.id, c.start);
        GestureLog log (processor.param (c.id));
        display.mouseDown (mouseAt (display, c.at));
        display.mouseUp (mouseAt (display, c.at, {}));
        display.mouseDown (mouseAt (display, c.at, juce::ModifierKeys::leftButtonModifier, 2));
        display.mouseDoubleClick (mouseAt (display, c.at, juce::ModifierKeys::leftButtonModifier, 2));
        display.mouseUp (mouseAt (display, c.at, {}, 2));
        // The first click opens and closes a drag; the second press opens another, which the
        // double-click ends before the reset's begin, set and end; the final release adds nothing.
        EXPECT_EQ (log.events, (std::vector<std::string> { "begin", "end", "begin", "end", "begin", c.reset, "end" }));
        EXPECT_FALSE (display.draggingDrive);
        EXPECT_FALSE (display.draggingThreshold);
    }
}

TEST_F (DisplayTest, WithoutAnInputParameterThePlotOnlyHovers)
{
    paintOnce();
    // Cleared after the paint: hover still reports the plot, but a press finds nothing to drive
    // and input stays at 0.
    display.inputParam = nullptr;
    display.mouseMove (mouseAt (display, { 200.0f, 200.0f }, {}));
    EXPECT_TRUE (display.driveHover);
    display.mouseDown (mouseAt (display, { 200.0f, 200.0f }));
    EXPECT_FALSE (display.draggingDrive);
    EXPECT_FLOAT_EQ (plain ("input"), 0.0f);
}

TEST_F (DisplayTest, HoverZonesAndExit)
{
    paintOnce();
    struct Case { juce::Point<float> at; bool threshold, plot; };
    // The threshold grab reaches just under 9 px from the line (8.9 hits, 9.5 misses) and 44 px
    // left of the plot's x = 40 edge (-4 hits, -4.5 misses); x = 400 counts for the line but not
    // the plot, and y = 255 is below the plot.
    const Case cases[] = {
        { { 200.0f, yOf (-20.0f) + 8.9f }, true, true },
        { { 200.0f, yOf (-20.0f) + 9.5f }, false, true },
        { { -4.0f, yOf (-20.0f) }, true, false },    // 44 left of the plot still holds the tag
        { { -4.5f, yOf (-20.0f) }, false, false },
        { { 400.0f, yOf (-20.0f) }, true, false },   // the right edge belongs to the line, not the plot
        { { 200.0f, 255.0f }, false, false },
    };
    for (const auto& c : cases)
    {
        display.mouseMove (mouseAt (display, c.at, {}));
        EXPECT_EQ (display.thresholdHover, c.threshold) << c.at.toString();
        EXPECT_EQ (display.driveHover, c.plot) << c.at.toString();
        EXPECT_EQ (display.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor),
                   c.threshold || c.plot) << c.at.toString();
    }

    display.mouseMove (mouseAt (display, { 200.0f, yOf (-20.0f) }, {}));
    display.mouseExit (mouseAt (display, { 500.0f, 500.0f }, {}));
    EXPECT_FALSE (display.driveHover);
    EXPECT_TRUE (display.thresholdHover) << "kept until the mouse returns";
}

//==============================================================================
// Painting

int alphaAt (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getAlpha(); }

TEST_F (DisplayTest, ThresholdTagStrength)
{
    struct Case { bool on, hover; int alpha; };
    // Sampled at x = 5 on the -20 dB row: 0xbf when active, full when hovered, 0x40 with the
    // compressor out even while hovered, and warm in every case.
    const Case cases[] = { { true, false, 0xbf }, { true, true, 0xff }, { false, true, 0x40 } };
    for (const auto& c : cases)
    {
        display.compressorOn = c.on;
        display.thresholdHover = c.hover;
        display.audioPresent = true;
        const auto image = render (display);
        const int ly = (int) yOf (-20.0f);
        EXPECT_EQ (alphaAt (image, 5, ly), c.alpha);
        EXPECT_TRUE (near (image.getPixelAt (5, ly).withAlpha ((juce::uint8) 255), qm::col::warm, 3));
    }
}

TEST_F (DisplayTest, LevelLabelsStepAsideForTheThreshold)
{
    // Label boxes are (4, y - 7, 30, 14); -24 lies exactly 4 dB from -20 and hides.
    struct Case { float threshold; std::vector<int> shown, hidden; };
    // A label hides when the threshold is within 4 dB of it, the boundary included: -16 hides -12,
    // -3 hides 0, and -20 hides -24 while -12, 8 dB away, stays.
    const Case cases[] = {
        { -20.0f, { 0, -12, -36 }, { -24 } },
        { -3.0f, { -12, -24, -36 }, { 0 } },
        { -16.0f, { 0, -24, -36 }, { -12 } },
    };
    for (const auto& c : cases)
    {
        display.thresholdDb = c.threshold;
        const auto image = render (display);
        const auto inkIn = [&] (int level)
        {
            const int y = (int) yOf ((float) level);
            return countPixels (image, { 4, y - 7, 30, 14 }, [] (juce::Colour p)
                                { return p.getAlpha() > 0x80 && near (p.withAlpha ((juce::uint8) 255), qm::col::legend, 12); });
        };
        for (int l : c.shown)
            EXPECT_GT (inkIn (l), 0) << l << " with threshold " << c.threshold;
        for (int l : c.hidden)
            EXPECT_EQ (inkIn (l), 0) << l << " with threshold " << c.threshold;
    }
}

TEST_F (DisplayTest, StatusPillPrecedence)
{
    const auto paintWith = [&] (bool bypassed, bool audio, bool on)
    {
        display.bypassed = bypassed;
        display.audioPresent = audio;
        display.compressorOn = on;
        display.showGr = false;
        return render (display);
    };
    const auto quietRow = [] (const juce::Image& image)
    {
        // The pill is centred in the plot: row 130 crosses its middle.
        return countPixels (image, { 40, 118, 360, 2 }, [] (juce::Colour c) { return c.getAlpha() == 0xf0; });
    };
    // No pill at all when audio is there, the compressor in and nothing bypassed.
    EXPECT_EQ (quietRow (paintWith (false, true, true)), 0);
    // The pill's width stands for its text, so these counts compare which message each state
    // shows.
    const int bypassed = quietRow (paintWith (true, false, false));
    const int waiting = quietRow (paintWith (false, false, false));
    const int out = quietRow (paintWith (false, true, false));
    EXPECT_GT (bypassed, 0);
    // Bypass wins even with audio and the compressor in, and waiting for audio wins over
    // compressor out.
    EXPECT_EQ (quietRow (paintWith (true, true, true)), bypassed);
    EXPECT_EQ (quietRow (paintWith (false, false, true)), waiting);
    EXPECT_GT (waiting, bypassed);
    EXPECT_GT (out, waiting) << "COMPRESSOR OUT is the longest text";
}

TEST_F (DisplayTest, GainReductionFadesInAboveAFewHundredthsOfADecibel)
{
    // The oldest sample holds the maximum; everything newer sits at 0.04 dB,
    // so the stroke covers pixel row 10 fully in every case and its alpha
    // there is the layer's opacity.
    struct Case { float maxGr; int alpha; };
    // Opacity ramps linearly with the history's maximum from 0.05 dB (none) to 0.55 dB (full): 0.3
    // is halfway, about 128.
    const Case cases[] = { { 0.05f, 0 }, { 0.3f, 128 }, { 0.55f, 255 }, { 3.0f, 255 } };
    for (const auto& c : cases)
    {
        display.audioPresent = true;
        display.grHistory.fill (0.04f);
        // historyIndex is the oldest slot, the one the next sample overwrites.
        display.grHistory[(size_t) display.historyIndex] = c.maxGr;
        const auto image = render (display);
        const auto p = image.getPixelAt (220, 10);
        EXPECT_NEAR (p.getAlpha(), c.alpha, 2) << c.maxGr;
        if (c.alpha > 0)
        {
            EXPECT_TRUE (near (p.withAlpha ((juce::uint8) 255), qm::col::hot, 3)) << c.maxGr;
        }
    }

    // With the compressor out, even a steady 6 dB of reduction leaves no hot pixels in the plot.
    display.compressorOn = false;
    display.grHistory.fill (6.0f);
    const auto out = render (display);
    EXPECT_EQ (countPixels (out, { 40, 10, 360, 240 }, [] (juce::Colour p) { return p.getRed() > 200 && p.getGreen() < 140 && p.getAlpha() > 100; }), 0)
        << "no reduction drawn with the compressor out";
}

TEST_F (DisplayTest, QuietHistoriesAreNotDrawn)
{
    display.audioPresent = true;
    const auto greenIn = [] (const juce::Image& image)
    {
        return countPixels (image, { 40, 10, 360, 240 }, [] (juce::Colour p)
                            { return p.getAlpha() > 0x80 && p.getGreen() > p.getRed() + 20; });
    };
    // -41.5 dB would still fall inside the plot at y = 247.5, so its absence comes from the quiet
    // cut-off, not clipping.
    display.outputHistory.fill (-41.5f);
    EXPECT_EQ (greenIn (render (display)), 0);
    display.outputHistory.fill (-40.1f);   // centred on pixel row 240
    EXPECT_GT (greenIn (render (display)), 300) << "the output line runs along the bottom";
    display.showOutput = false;
    EXPECT_EQ (greenIn (render (display)), 0);
}

TEST_F (DisplayTest, NewestSampleIsAtTheRightEdge)
{
    display.audioPresent = true;
    display.showInput = false;
    // The ten newest samples are loud: the slots before historyIndex.
    display.historyIndex = 17;
    // Slots 16 down to 7 are the ten written just before index 17; drawn newest-right, they fill
    // only the last columns before x = 400.
    for (int k = 1; k <= 10; ++k)
        display.outputHistory[(size_t) ((17 - k + 360) % 360)] = 0.0f;
    const auto image = render (display);
    const int y = (int) yOf (0.0f);
    const auto lineNear = [&] (int x0, int x1)
    {
        return countPixels (image, { x0, y - 2, x1 - x0, 5 }, [] (juce::Colour p)
                            { return p.getAlpha() > 0x80 && p.getGreen() > p.getRed() + 20; });
    };
    EXPECT_GT (lineNear (392, 399), 5);
    EXPECT_EQ (lineNear (40, 380), 0);
}
} // namespace

namespace
{
TEST_F (DisplayTest, PaintRaisesTheDisplayPaintProbe)
{
    const double saved = px04ui::traceDisplayMs;
    // Zeroed first, so any positive value shows that this paint set it.
    px04ui::traceDisplayMs = 0.0;
    paintOnce();
    EXPECT_GT (px04ui::traceDisplayMs, 0.0);

    px04ui::traceDisplayMs = 1.0e9;   // an earlier, longer paint stays the maximum
    paintOnce();
    EXPECT_EQ (px04ui::traceDisplayMs, 1.0e9);
    // Restores the probe for the tests that follow.
    px04ui::traceDisplayMs = saved;
}
} // namespace
