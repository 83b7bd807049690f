// The editor without a display: built by the processor, its timer driven by hand.
#include "editor/PluginEditor.h"

#include "diag/StartupTrace.h"
#include "tests/editor/MeterFeed.h"
#include "tests/support/CaseName.h"
#include "tests/support/EditorProbe.h"
#include "tests/support/SetParameter.h"
#include "tests/support/WarmFonts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using kqtest::EditorProbe;

// Runs the message loop for 5 ms so that posted work, such as a button's click message or a
// gesture's commit, gets done before the test reads the result.
void pumpMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

// Each test gets a new processor; the editor is opened separately by open() so that a test can
// change the saved width or the font state first.
class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<PX04AudioProcessor>();
        waitForWarmFonts();
        // The font state is shared by every test, so a test that sets it to 1 puts it back to 2
        // before any check; otherwise the next test's SetUp would fail here.
        ASSERT_EQ (fontWarmState.load(), 2);
    }

    void TearDown() override
    {
        // The editor goes first because closing it acts on the processor, for example by ending an
        // open gesture in paramUndo (see ClosingDuringAKnobDragEndsItsGesture).
        editor.reset();
        processor.reset();
    }

    void open (int savedWidth = 0)
    {
        // Stored before createEditor so that the constructor reads it. Zero or a negative value
        // opens at 760 x 540 (see the SavedWidths cases).
        processor->uiWidth.store (savedWidth);
        editor.reset (static_cast<PX04AudioProcessorEditor*> (processor->createEditor()));
    }

    void openRevealed()
    {
        open();
        // With the fonts warm, one tick is enough to reveal the content.
        tick();
        ASSERT_TRUE (EditorProbe::revealed (*editor));
    }

    void tick (int n = 1) { EditorProbe::tick (*editor, n); }

    // One tick's worth of metering: peaks in dBFS and a steady RMS level of the output.
    void feed (float inputPeakDb, float outputPeakDb, float outputRmsDb = -200.0f, float liftDb = 0.0f)
    {
        // The default RMS of -200 dBFS keeps the VU needle's input silent, and a lift of 0 keeps
        // the lift needle at rest.
        feedMeters (*processor, inputPeakDb, outputPeakDb, outputRmsDb, liftDb);
    }

    // Reads the raw plain value, in the parameter's own units, not the normalised 0..1 value.
    float parameter (const char* id) const { return processor->parameterTree.getRawParameterValue (id)->load(); }

    // The whole change is one undo gesture. Its commit may still be posted, so tests that undo
    // pump messages first.
    void setParameter (const char* id, float plain) { setInOneGesture (*processor->parameterTree.getParameter (id), plain); }

    void click (juce::Button& b)
    {
        // triggerClick only posts the click as a message, so the button's onClick does not run
        // until the pump.
        b.triggerClick();
        pumpMessages();
    }

    std::unique_ptr<PX04AudioProcessor> processor;
    std::unique_ptr<PX04AudioProcessorEditor> editor;
};

//==============================================================================
TEST_F (EditorTest, RevealsOnTheFirstTickOnceTheFontsAreWarm)
{
    open();
    // The content stays hidden until a tick finds the fonts warm.
    EXPECT_FALSE (EditorProbe::content (*editor).isVisible());
    tick();
    EXPECT_TRUE (EditorProbe::revealed (*editor));
    EXPECT_TRUE (EditorProbe::content (*editor).isVisible());
}

TEST_F (EditorTest, RevealsAfterNinetyTicksWhenTheFontsStayCold)
{
    // 1 is the cold state; SetUp asserts 2 for the warm one.
    fontWarmState.store (1);
    // The trace takes ownership of the stream, but this raw pointer stays readable while the
    // processor, and with it the trace, is alive.
    auto* log = new juce::MemoryOutputStream();
    processor->startupTrace->setLogStream (std::unique_ptr<juce::OutputStream> (log));
    open();
    // 89 ticks keep the window hidden and the 90th shows it. The log line reports this as 1.5 s.
    tick (89);
    // Both results go into locals so that the font state can be restored before any expectation
    // runs.
    const bool hiddenBefore = ! EditorProbe::revealed (*editor) && ! EditorProbe::content (*editor).isVisible();
    tick();
    const bool shownAfter = EditorProbe::revealed (*editor) && EditorProbe::content (*editor).isVisible();
    fontWarmState.store (2);
    EXPECT_TRUE (hiddenBefore);
    EXPECT_TRUE (shownAfter);
    EXPECT_TRUE (log->toString().contains ("editor: fonts still warming after 1.5 s; showing the window anyway"));
}

TEST_F (EditorTest, HiddenTicksLeaveTheMetersAlone)
{
    fontWarmState.store (1);
    open();
    feed (-6.0f, -6.0f);
    tick();
    // -120 is the meter's starting value, so the hidden tick did not move the meter. The
    // processor's peak is still -6, so the tick did not use up the value either.
    const float shown = EditorProbe::inputPeakShownDb (*editor);
    const float taken = processor->inputPeakDb.load();
    fontWarmState.store (2);
    EXPECT_FLOAT_EQ (shown, -120.0f);
    EXPECT_FLOAT_EQ (taken, -6.0f);
}

TEST_F (EditorTest, TraceTellsTheEditorsLifeInOrder)
{
    auto* log = new juce::MemoryOutputStream();
    processor->startupTrace->setLogStream (std::unique_ptr<juce::OutputStream> (log));
    openRevealed();
    // There is nothing to undo yet, so the trace should log "undo (nothing to undo)".
    editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0));
    // The editor is destroyed before the log is read so that the "closed" and "fully destroyed"
    // lines have been written.
    editor.reset();

    const auto text = log->toString();
    const char* expectedInOrder[] = {
        "editor: creating",
        "editor: constructor body starts",
        "editor: constructor done",
        "editor: created",
        "editor: text input context unchanged (no window yet); background preload: ",
        "editor: fonts warm after ",
        "editor: first timer tick",
        "undo (nothing to undo)",
        "editor: closed",
        "editor: fully destroyed",
    };
    // Each mark is searched for from where the one before it was found, which checks the order.
    int from = 0;
    for (auto* mark : expectedInOrder)
    {
        const int at = text.indexOf (from, mark);
        EXPECT_GE (at, 0) << mark << "\n" << text;
        // jmax keeps the search position from dropping back to -1 when a mark is missing. One
        // missing mark therefore fails once without restarting the search for the marks after it.
        from = juce::jmax (from, at);
    }
    // The fonts were warm, so the 90-tick fallback message must not appear.
    EXPECT_FALSE (text.contains ("still warming"));
}

//==============================================================================
struct WidthCase
{
    const char* what;
    int saved, width, height;
};

void PrintTo (const WidthCase& c, std::ostream* os) { *os << c.what; }

class EditorWidth : public EditorTest, public ::testing::WithParamInterface<WidthCase> {};

// The saved width is clamped to 570..1520, and the height is width * 540 / 760 rounded, ties to
// even. For example, 1000 gives 710.53 and so 711, while 589 gives exactly 418.5 and so 418.
TEST_P (EditorWidth, OpensAtTheSavedWidthWithinLimits)
{
    const auto tc = GetParam();
    open (tc.saved);
    EXPECT_EQ (editor->getWidth(), tc.width);
    EXPECT_EQ (editor->getHeight(), tc.height);
    // The clamped width is written back as the width to save.
    EXPECT_EQ (processor->uiWidth.load(), tc.width);
    // The content is drawn on a 760-wide canvas and scaled by one uniform factor, width / 760.
    EXPECT_FLOAT_EQ (EditorProbe::content (*editor).getTransform().mat00, (float) tc.width / 760.0f);
}

INSTANTIATE_TEST_SUITE_P (
    SavedWidths, EditorWidth,
    ::testing::Values (WidthCase { "no saved width opens at 760 x 540", 0, 760, 540 },
                       WidthCase { "a negative saved width opens at 760 x 540", -5, 760, 540 },
                       WidthCase { "300 opens at the smallest size, 570 x 405", 300, 570, 405 },
                       WidthCase { "5000 opens at the largest size, 1520 x 1080", 5000, 1520, 1080 },
                       WidthCase { "1000 opens at 1000 x 711, the height rounded", 1000, 1000, 711 },
                       WidthCase { "589 opens at 589 x 418, half a pixel to the even neighbour", 589, 589, 418 }),
    kqtest::NamedByWhat {});

// Resizing stores the new width and rescales the canvas. The threshold knob spans x 29..95 on the
// canvas (29 + 66), which is 38.16..125.0 on screen at 1000 / 760.
TEST_F (EditorTest, ResizeScalesTheCanvasAndRemembersTheWidth)
{
    open();
    editor->setSize (1000, 711);
    EXPECT_EQ (processor->uiWidth.load(), 1000);
    const auto knob = EditorProbe::upKnob (*editor, PX04AudioProcessorEditor::upThresholdKnob).getBounds().toFloat();
    const auto onScreen = knob.transformedBy (EditorProbe::content (*editor).getTransform());
    EXPECT_NEAR (onScreen.getX(), 29.0f * 1000.0f / 760.0f, 1.0e-3f);
    EXPECT_NEAR (onScreen.getRight(), 95.0f * 1000.0f / 760.0f, 1.0e-3f);
}

//==============================================================================
TEST_F (EditorTest, LayoutPlacesTheBottomUpPanel)
{
    open();
    using E = PX04AudioProcessorEditor;
    // The bounds are in 760 x 540 canvas units, in the content component's coordinates before its
    // transform.
    const std::pair<juce::Component*, juce::Rectangle<int>> placed[] = {
        { &EditorProbe::upKnob (*editor, E::upThresholdKnob), { 29, 50, 66, 83 } },
        { &EditorProbe::upKnob (*editor, E::upFloorKnob), { 113, 50, 66, 83 } },
        { &EditorProbe::upKnob (*editor, E::upRangeKnob), { 197, 50, 66, 83 } },
        { &EditorProbe::upKnob (*editor, E::upMixKnob), { 282, 52, 64, 79 } },
        { &EditorProbe::upKnob (*editor, E::upHpfKnob), { 414, 52, 64, 79 } },
        { &EditorProbe::upKnob (*editor, E::upFocusKnob), { 494, 46, 72, 91 } },
        { &EditorProbe::topDownKnob (*editor, E::inputKnob), { 581, 50, 66, 83 } },
        { &EditorProbe::topDownKnob (*editor, E::outputKnob), { 665, 50, 66, 83 } },
        { &EditorProbe::compressorToggle (*editor), { 30, 178, 84, 22 } },
        { &EditorProbe::learnKey (*editor), { 118, 178, 84, 22 } },
        { &EditorProbe::characterSelector (*editor), { 216, 178, 162, 22 } },
        { &EditorProbe::ratioKey (*editor, 3), { 557, 178, 52, 22 } },
        { &EditorProbe::fastKey (*editor), { 620, 178, 54, 22 } },
        { &EditorProbe::autoKey (*editor), { 676, 178, 54, 22 } },
        { &EditorProbe::prevKey (*editor), { 430, 470, 28, 24 } },
        { &EditorProbe::presetWindow (*editor), { 464, 470, 232, 24 } },
        { &EditorProbe::nextKey (*editor), { 702, 470, 28, 24 } },
    };
    // The second pass runs after a further call to layout, which checks that laying out again
    // leaves every bound as it was.
    for (int run = 0; run < 2; ++run)
    {
        for (const auto& [c, bounds] : placed)
        {
            EXPECT_EQ (c->getBounds(), bounds) << c->getTitle() << c->getName();
            EXPECT_TRUE (c->isVisible());
            EXPECT_EQ (c->getParentComponent(), &EditorProbe::content (*editor));
        }
        EditorProbe::layout (*editor);
    }

    // These controls remain children of the content but must stay invisible.
    for (juce::Component* hidden :
         { (juce::Component*) &EditorProbe::topDownKnob (*editor, E::attackKnob), (juce::Component*) &EditorProbe::topDownKnob (*editor, E::weightKnob),
           (juce::Component*) &EditorProbe::upKnob (*editor, E::upRatioKnob), (juce::Component*) &EditorProbe::upKnob (*editor, E::upReleaseKnob),
           (juce::Component*) &EditorProbe::ratioSelector (*editor), (juce::Component*) &EditorProbe::gainModeSelector (*editor),
           (juce::Component*) &EditorProbe::linkGlyph (*editor), (juce::Component*) &EditorProbe::harmonicPrint (*editor),
           (juce::Component*) &EditorProbe::topDownKey (*editor), (juce::Component*) &EditorProbe::bottomUpKey (*editor) })
        EXPECT_FALSE (hidden->isVisible());
    // These are built but never added to the canvas, so they have no parent at all.
    for (juce::Component* offCanvas : { (juce::Component*) &EditorProbe::outKey (*editor), (juce::Component*) &EditorProbe::inKey (*editor),
                                        (juce::Component*) &EditorProbe::layerSelector (*editor), (juce::Component*) &EditorProbe::display (*editor) })
        EXPECT_EQ (offCanvas->getParentComponent(), nullptr);

    auto& focus = EditorProbe::upKnob (*editor, E::upFocusKnob);
    // Read as ints from the knob's property set, where the editor leaves them.
    EXPECT_EQ ((int) focus.getProperties()["dia"], 62);
    EXPECT_EQ ((int) focus.getProperties()["cy"], 80);
}

TEST_F (EditorTest, ClicksNeverMoveFocusToAControl)
{
    open();
    // Walks the whole component tree. Text editors are skipped because typing into them needs
    // focus.
    std::function<void (juce::Component&)> check = [&] (juce::Component& c) {
        if (dynamic_cast<juce::TextEditor*> (&c) == nullptr)
        {
            EXPECT_FALSE (c.getMouseClickGrabsKeyboardFocus()) << c.getName();
        }
        for (auto* child : c.getChildren())
            check (*child);
    };
    check (*editor);
    // The editor itself takes the keyboard so that its keyPressed sees the undo chords.
    EXPECT_TRUE (editor->getWantsKeyboardFocus());
}

//==============================================================================
TEST_F (EditorTest, PeaksFallSixTenthsOfADecibelATickAndHoldForNinetyTicks)
{
    openRevealed();
    feed (-6.0f, -6.0f);
    tick();
    for (int k = 1; k <= 90; ++k)
    {
        feed (-60.0f, -60.0f);
        tick();
        // The shown peak falls 0.6 dB per tick until it reaches the fed -60, which happens exactly
        // at k = 90 (-6 - 54). ASSERT stops the test at the first tick that goes wrong.
        ASSERT_NEAR (EditorProbe::inputPeakShownDb (*editor), std::max (-6.0f - 0.6f * (float) k, -60.0f), 1.0e-3f) << k;
        // The hold keeps the -6 peak through all 90 ticks.
        ASSERT_FLOAT_EQ (EditorProbe::inputPeakHoldDb (*editor), -6.0f) << k;
    }
    EXPECT_NEAR (EditorProbe::inputPeakShownDb (*editor), -60.0f, 1.0e-3f);
    for (int k = 1; k <= 4; ++k)
    {
        feed (-60.0f, -60.0f);
        tick();
        // After the hold runs out, it falls 0.5 dB per tick: -6.5 after the first tick and -8
        // after the fourth.
        EXPECT_FLOAT_EQ (EditorProbe::inputPeakHoldDb (*editor), -6.0f - 0.5f * (float) k);
    }
}

TEST_F (EditorTest, RightHandNeedleReadsRmsAgainstMinus18)
{
    openRevealed();
    // A sine whose peaks are at -18 dBFS has a mean square 3 dB below.
    const float before = EditorProbe::vuShown (*editor);
    // A peak of -18 with an RMS of -21.0103 reads -18 dBFS, which is 0 on the needle's scale.
    feed (-18.0f, -18.0f, -18.0f - 3.0103f);
    tick();
    // Each tick moves the needle 23 % of the way to its target. Starting from -24, one tick brings
    // it to -18.48.
    EXPECT_NEAR (EditorProbe::vuShown (*editor), before - before * 0.23f, 0.01f); // 23 % of the way per tick
    for (int i = 0; i < 120; ++i)
    {
        feed (-18.0f, -18.0f, -18.0f - 3.0103f);
        tick();
    }
    EXPECT_NEAR (EditorProbe::vuShown (*editor), 0.0f, 0.01f);

    for (int i = 0; i < 120; ++i)
    {
        // An RMS of -3.0103 reads 0 dBFS, 18 above the reference, and the needle pins at +6.
        feed (-1.5f, -1.5f, -3.0103f);
        tick();
    }
    EXPECT_NEAR (EditorProbe::vuShown (*editor), 6.0f, 0.01f); // full scale pins at +6

    // 90 silent ticks: no audio present, the needle goes to rest and the ladder goes dark.
    for (int i = 0; i < 90; ++i)
    {
        feed (-80.0f, -80.0f);
        tick();
    }
    // 90 ticks at -80 clear the audio-present flag, and the ladder then lights nothing, not even
    // its hold.
    EXPECT_FALSE (EditorProbe::display (*editor).audioPresent);
    EXPECT_EQ (EditorProbe::ladderSegments (*editor), std::make_pair (0, 0));
    tick (150);
    // -24 is the needle's rest position.
    EXPECT_NEAR (EditorProbe::vuShown (*editor), -24.0f, 0.01f);
}

TEST_F (EditorTest, OutputPeaksLightThePeakLightForThirtyTicks)
{
    openRevealed();
    feed (0.0f, -10.0f, -20.0f);
    tick();
    // A full-scale input peak does not start the output meter's peak light; only output peaks do.
    EXPECT_EQ (EditorProbe::vuPeakTicks (*editor), 0) << "input peaks don't light the output meter";
    feed (-3.0f, -0.5f, -20.0f);
    tick();
    // A -0.5 dBFS output peak starts a 30-tick count.
    EXPECT_EQ (EditorProbe::vuPeakTicks (*editor), 30);
    for (int i = 0; i < 29; ++i)
    {
        feed (-30.0f, -30.0f, -40.0f);
        tick();
    }
    // After 29 more quiet ticks the count is at 1 and the light is still on; the next tick brings
    // it to 0 and puts the light out.
    EXPECT_TRUE (EditorProbe::vuNeedleState (*editor).peakLit);
    feed (-30.0f, -30.0f, -40.0f);
    tick();
    EXPECT_FALSE (EditorProbe::vuNeedleState (*editor).peakLit);
}

TEST_F (EditorTest, LiftNeedleRisesFastAndRestsWithTheCompressorOut)
{
    openRevealed();
    feed (-20.0f, -20.0f, -30.0f, 18.0f);
    tick();
    // The smoothed lift moves 55 % of the way per tick (18 * 0.55 = 9.9). The needle then follows
    // the smoothed value at 23 %: 9.9 * 0.23 = 2.277.
    EXPECT_NEAR (EditorProbe::liftSmoothedDb (*editor), 18.0f * 0.55f, 1.0e-4f);
    EXPECT_NEAR (EditorProbe::liftShownDb (*editor), 18.0f * 0.55f * 0.23f, 1.0e-4f);
    feed (-20.0f, -20.0f, -30.0f, 18.0f);
    tick();
    feed (-20.0f, -20.0f, -30.0f, 18.0f);
    tick();
    // After three ticks the smoothed lift is 9.9, then 14.355, then 16.36, so above 15.
    EXPECT_GT (EditorProbe::liftSmoothedDb (*editor), 15.0f);
    EXPECT_EQ (EditorProbe::liftPeakTicks (*editor), 30);
    EXPECT_TRUE (EditorProbe::liftNeedleState (*editor).peakLit);

    // With the compressor out, the lift target becomes 0. The needle falls 23 % per tick, loses
    // its peak light and is drawn at half opacity.
    setParameter ("compress", 0.0f);
    const float before = EditorProbe::liftShownDb (*editor);
    feed (-20.0f, -20.0f, -30.0f, 18.0f);
    tick();
    EXPECT_NEAR (EditorProbe::liftShownDb (*editor), before * 0.77f, 1.0e-4f);
    EXPECT_FALSE (EditorProbe::liftNeedleState (*editor).peakLit);
    EXPECT_FLOAT_EQ (EditorProbe::liftNeedleState (*editor).opacity, 0.5f);
    tick (5);
    // The range knob fades towards 0.25 alpha over a few ticks, and back to 1 once the compressor
    // is on again.
    EXPECT_NEAR (EditorProbe::upKnob (*editor, PX04AudioProcessorEditor::upRangeKnob).getAlpha(), 0.25f, 0.005f);
    EXPECT_TRUE (EditorProbe::ratioSelector (*editor).dimmed);
    setParameter ("compress", 1.0f);
    tick (5);
    EXPECT_FLOAT_EQ (EditorProbe::upKnob (*editor, PX04AudioProcessorEditor::upRangeKnob).getAlpha(), 1.0f);
}

TEST_F (EditorTest, LadderLightsSegmentsAndTheHold)
{
    openRevealed();
    struct LadderCase
    {
        float shown, hold;
        int lit, holdSegment;
    };
    // Each case gives shown and held peaks in dB, and the number of lit segments and the hold
    // segment they must produce. A -20 hold marks segment 7, as in the snapshot test.
    const LadderCase cases[] = { { -48.0f, -48.0f, 0, 0 }, { 1.0f, 1.0f, 12, 12 }, { -36.0f, -20.0f, 3, 7 },
                                 { -120.0f, -44.0f, 0, 1 } };
    feed (-20.0f, -20.0f);
    // The ladder is dark while no audio is present, so one fed tick sets the flag first.
    tick(); // audio present
    for (const auto& c : cases)
    {
        // Sets the shown and held peaks directly, so the ballistics do not change the values being
        // checked.
        EditorProbe::setInputPeaks (*editor, c.shown, c.hold);
        EXPECT_EQ (EditorProbe::ladderSegments (*editor), std::make_pair (c.lit, c.holdSegment)) << c.shown << " " << c.hold;
    }
}

TEST_F (EditorTest, QuietTicksRepaintNothing)
{
    openRevealed();
    tick (200);
    // After 200 ticks without signal, nothing moves and nothing is repainted.
    EXPECT_TRUE (EditorProbe::lastTickRepaint (*editor).isEmpty());

    // A moving needle repaints a strip of its own glass, not the whole window.
    // (The input stays below the ladder's lowest segment.)
    for (int i = 0; i < 2 && EditorProbe::lastTickRepaint (*editor).isEmpty(); ++i)
    {
        // -60 at the input keeps the ladder dark, so only the VU needle can cause a repaint. The
        // loop allows a second tick in case the first repaints nothing.
        feed (-60.0f, -18.0f, -21.0f);
        tick();
    }
    ASSERT_FALSE (EditorProbe::lastTickRepaint (*editor).isEmpty());
    const auto area = EditorProbe::lastTickRepaint (*editor).getBounds();
    EXPECT_TRUE (EditorProbe::vuWindow (*editor).toNearestInt().contains (area));
    // Less than half of a 300 x 188 area: the repaint covers a strip of the glass, not the whole
    // window.
    EXPECT_LT (area.getWidth() * area.getHeight(), 300 * 188 / 2);
}

//==============================================================================
TEST_F (EditorTest, LearnResultSetsThresholdAndFloorAsOneUndoStep)
{
    openRevealed();
    // Messages are pumped before the learn result is applied.
    pumpMessages();
    const float threshold = parameter ("upThreshold"), floor = parameter ("upFloor");

    // The 96-bin level histogram holds a pile at bins 24..28, a low plateau at 29..49 and a high
    // one at 50..84.
    std::array<std::uint32_t, 96> counts {};
    for (int b = 29; b <= 49; ++b)
        counts[(size_t) b] = 2;
    for (int b = 50; b <= 84; ++b)
        counts[(size_t) b] = 20;
    const std::uint32_t pile[] = { 10, 40, 60, 30, 8 };
    for (int i = 0; i < 5; ++i)
        counts[(size_t) (24 + i)] = pile[i];
    for (size_t b = 0; b < 96; ++b)
        processor->learnHistogram[b].store (counts[b]);
    // The flag hands the histogram to the editor, which clears the flag on its next tick.
    processor->learnReady.store (true);
    tick();

    EXPECT_FALSE (processor->learnReady.load());
    // The tolerance of 0.51 accepts a result within half a decibel of each value.
    EXPECT_NEAR (parameter ("upThreshold"), -22.0f, 0.51f);
    EXPECT_NEAR (parameter ("upFloor"), -63.0f, 0.51f);

    pumpMessages();
    // commandModifier is Ctrl except on macOS. One undo takes back both the threshold and the
    // floor.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_FLOAT_EQ (parameter ("upThreshold"), threshold);
    EXPECT_FLOAT_EQ (parameter ("upFloor"), floor);
}

TEST_F (EditorTest, LearnWithTooFewLevelsChangesNothing)
{
    openRevealed();
    const float threshold = parameter ("upThreshold");
    // All 199 counts fall in one bin, which the editor treats as too few levels: the flag is still
    // cleared but no parameter changes.
    for (size_t b = 0; b < 96; ++b)
        processor->learnHistogram[b].store (b == 60 ? 199u : 0u);
    processor->learnReady.store (true);
    tick();
    EXPECT_FALSE (processor->learnReady.load());
    EXPECT_FLOAT_EQ (parameter ("upThreshold"), threshold);
}

//==============================================================================
TEST_F (EditorTest, PrevAndNextStepThroughNinePositionsWithWrapAround)
{
    openRevealed();
    ASSERT_EQ (processor->upPreset.load(), -1);
    EXPECT_EQ (EditorProbe::presetWindow (*editor).nameFunction(), "Default");

    for (int step = 1; step <= 9; ++step)
    {
        click (EditorProbe::nextKey (*editor));
        // Steps 1..8 go through presets 0..7, and step 9 wraps to -1, the Default position, for
        // nine positions in all.
        const int position = step < 9 ? step - 1 : -1;
        ASSERT_EQ (processor->upPreset.load(), position) << step;
        const juce::String name = position < 0 ? juce::String ("Default")
                                               : juce::String (PX04AudioProcessor::upPresets[(size_t) position].name);
        EXPECT_EQ (EditorProbe::presetWindow (*editor).nameFunction(), name);
    }

    click (EditorProbe::prevKey (*editor));
    // Stepping back from Default wraps to the last preset, 7, and eight more steps back return to
    // -1.
    EXPECT_EQ (processor->upPreset.load(), 7);
    EXPECT_EQ (EditorProbe::presetWindow (*editor).nameFunction(), "Drum Bus Parallel");
    for (int step = 0; step < 8; ++step)
        click (EditorProbe::prevKey (*editor));
    EXPECT_EQ (processor->upPreset.load(), -1);
}

TEST_F (EditorTest, HostProgramChangeReachesThePresetWindowWithinTwoTicks)
{
    openRevealed();
    // Two ticks let the editor settle before the host changes the program.
    tick (2);
    processor->setCurrentProgram (4);
    tick (2);
    EXPECT_EQ (EditorProbe::shownProgram (*editor), 4);
    // Program 4 shows the preset at index 3.
    EXPECT_EQ (EditorProbe::presetWindow (*editor).nameFunction(), PX04AudioProcessor::upPresets[3].name);
}

//==============================================================================
TEST_F (EditorTest, RatioKeyNearestToTheRatioIsLit)
{
    openRevealed();
    // Each case pairs a ratio with the key that must be lit. 1.7 and 1.8 fall on either side of
    // the switch from key 0 to key 1, and ratios beyond the keys' range light the end keys.
    const std::pair<float, int> cases[] = { { 1.5f, 0 }, { 2.0f, 1 }, { 2.5f, 2 }, { 3.0f, 2 }, { 4.0f, 3 },
                                            { 8.0f, 3 }, { 1.0f, 0 }, { 1.7f, 0 }, { 1.8f, 1 } };
    for (const auto& [ratio, key] : cases)
    {
        setParameter ("upRatio", ratio);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (EditorProbe::ratioKey (*editor, i).isLit(), i == key) << ratio << " key " << i;
    }
}

TEST_F (EditorTest, KeysSetTheirParametersInGestures)
{
    openRevealed();
    for (int i = 0; i < 4; ++i)
    {
        click (EditorProbe::ratioKey (*editor, i));
        EXPECT_FLOAT_EQ (parameter ("upRatio"), PX04AudioProcessorEditor::upRatioValues[i]);
    }
    click (EditorProbe::fastKey (*editor));
    // FAST sets a 150 ms release and AUTO sets 1000 ms; each key lights only for its own value.
    EXPECT_FLOAT_EQ (parameter ("upRelease"), 150.0f);
    EXPECT_TRUE (EditorProbe::fastKey (*editor).isLit());
    EXPECT_FALSE (EditorProbe::autoKey (*editor).isLit());
    click (EditorProbe::autoKey (*editor));
    EXPECT_FLOAT_EQ (parameter ("upRelease"), 1000.0f);
    EXPECT_TRUE (EditorProbe::autoKey (*editor).isLit());

    // The AUTO click is one undo step.
    pumpMessages();
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    // Undo takes back only the AUTO click, returning the release to FAST's 150 ms.
    EXPECT_FLOAT_EQ (parameter ("upRelease"), 150.0f);

    EXPECT_FALSE (EditorProbe::learnKey (*editor).isLit());
    click (EditorProbe::learnKey (*editor));
    // The learn key only raises a request for the processor and lights up; the result comes back
    // later through learnReady.
    EXPECT_TRUE (processor->learnRequest.load());
    EXPECT_TRUE (EditorProbe::learnKey (*editor).isLit());
}

TEST_F (EditorTest, HiddenTopDownResetRestoresDefaultsButNotTheLatency)
{
    openRevealed();
    processor->setLatencySamples (72);
    setParameter ("upRange", 14.0f);
    setParameter ("bypass", 1.0f);
    processor->applyUpPreset (2);
    // The key is hidden, so its onClick is called directly instead of through a click.
    EditorProbe::topDownKey (*editor).onClick();
    auto* range = processor->parameterTree.getParameter ("upRange");
    EXPECT_FLOAT_EQ (range->getValue(), range->getDefaultValue());
    // The reset returns upRange to its default and clears the preset, but leaves bypass and the
    // reported latency as they were.
    EXPECT_FLOAT_EQ (parameter ("bypass"), 1.0f);
    EXPECT_EQ (processor->upPreset.load(), -1);
    EXPECT_EQ (processor->getLatencySamples(), 72);
}

TEST_F (EditorTest, ClosingDuringAKnobDragEndsItsGesture)
{
    openRevealed();
    pumpMessages();
    auto& knob = EditorProbe::upKnob (*editor, PX04AudioProcessorEditor::upRangeKnob);
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), { 30.0f, 30.0f },
                                  juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &knob, &knob,
                                  now, { 30.0f, 30.0f }, now, 1, false);
    // Pressing on a knob opens an undo gesture on the processor's paramUndo.
    knob.mouseDown (press);
    ASSERT_EQ (processor->paramUndo->gestureDepth, 1);

    editor.reset();
    pumpMessages();
    // Destroying the editor ends the gesture; the pump lets any posted part of that run.
    EXPECT_EQ (processor->paramUndo->gestureDepth, 0);

    // Recording goes on for the next editor.
    setParameter ("upRange", 15.0f);
    pumpMessages();
    // A change made with no editor open is still recorded, so later editors can undo it.
    EXPECT_TRUE (processor->paramUndo->undoManager.canUndo());
}

//==============================================================================
struct ChordCase
{
    const char* what;
    int keyCode;
    int modifiers;
    bool consumed;
    bool undoes; // the last change is taken back (a redo has nothing to redo here)
};

void PrintTo (const ChordCase& c, std::ostream* os) { *os << c.what; }

class UndoChord : public EditorTest, public ::testing::WithParamInterface<ChordCase> {};

TEST_P (UndoChord, OnlyTheUndoChordsAreConsumed)
{
    const auto tc = GetParam();
    openRevealed();
    // The pump afterwards lets the change's commit run, so there is a step to undo.
    setParameter ("upRange", 12.0f);
    pumpMessages();
    const bool consumed = editor->keyPressed (juce::KeyPress (tc.keyCode, juce::ModifierKeys (tc.modifiers), 0));
    EXPECT_EQ (consumed, tc.consumed) << tc.what;
    // The value moving off 12 is how the test sees that the chord undid the change.
    EXPECT_EQ (! juce::exactlyEqual (parameter ("upRange"), 12.0f), tc.undoes) << tc.what;
}

// These are plain ints so that ChordCase can store modifier sets and rebuild them with
// juce::ModifierKeys.
constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int alt = juce::ModifierKeys::altModifier;

// Shift with Ctrl means redo, which is consumed but changes nothing here. The case of the letter
// is ignored without Shift, and any added Alt makes the chord not ours.
INSTANTIATE_TEST_SUITE_P (Chords, UndoChord,
                          ::testing::Values (ChordCase { "Ctrl+Z undoes", 'z', ctrl, true, true },
                                             ChordCase { "Ctrl+Shift+Z redoes", 'Z', ctrl | shift, true, false },
                                             ChordCase { "upper-case Z with Ctrl alone undoes", 'Z', ctrl, true, true },
                                             ChordCase { "Ctrl+Alt+Z is not ours", 'z', ctrl | alt, false, false },
                                             ChordCase { "Ctrl+Y is not ours", 'y', ctrl, false, false },
                                             ChordCase { "plain Z is not ours", 'z', 0, false, false },
                                             ChordCase { "Shift+Z is not ours", 'Z', shift, false, false }),
                          kqtest::NamedByWhat {});

TEST_F (EditorTest, UndoCommitsAGestureWhoseCommitHasNotRunYet)
{
    openRevealed();
    pumpMessages();
    const float before = parameter ("upMix");
    // Undoing first commits the pending gesture, then takes it back, and redo brings the 40 back.
    setParameter ("upMix", 40.0f); // commit still posted
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('z', ctrl, 0)));
    EXPECT_FLOAT_EQ (parameter ("upMix"), before);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('Z', ctrl | shift, 0)));
    EXPECT_FLOAT_EQ (parameter ("upMix"), 40.0f);
}

TEST_F (EditorTest, FirstUndoAfterAStateLoadClearsTheHistory)
{
    openRevealed();
    setParameter ("upMix", 40.0f);
    pumpMessages();
    // Flags that the state was just loaded. The next undo is consumed but clears the history
    // instead of undoing, so the value stays at 40.
    processor->paramUndo->stateRestored.store (true);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('z', ctrl, 0)));
    EXPECT_FLOAT_EQ (parameter ("upMix"), 40.0f);
    EXPECT_FALSE (processor->paramUndo->undoManager.canUndo());
}
} // namespace
