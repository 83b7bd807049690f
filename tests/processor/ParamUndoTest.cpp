#include <gtest/gtest.h>

#include "processor/ParamUndo.h"
#include "tests/support/HostGestures.h"
#include "tests/support/ParamUndoProbe.h"

#include <thread>

namespace
{

// A processor with three plain parameters and a bypass parameter, so the recorder
// can be driven without the signal path.
class ThreeKnobs : public juce::AudioProcessor
{
public:
    ThreeKnobs()
    {
        for (auto* id : { "a", "b", "c" })
        {
            auto p = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, id,
                                                                  juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f);
            knobs.push_back (p.get());
            addParameter (p.release());
        }

        auto b = std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 1 }, "Bypass", false);
        bypass = b.get();
        addParameter (b.release());
    }

    juce::AudioProcessorParameter* getBypassParameter() const override { return bypass; }

    const juce::String getName() const override { return "three knobs"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return new BareEditor (*this); }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    struct BareEditor : juce::AudioProcessorEditor
    {
        explicit BareEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) {}
    };

    std::vector<juce::AudioParameterFloat*> knobs;
    juce::AudioParameterBool* bypass = nullptr;
};

float norm (const juce::AudioProcessorParameter& p)
{
    return p.getValue();
}

void runPosted()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

void drag (juce::AudioParameterFloat& p, std::initializer_list<float> values)
{
    p.beginChangeGesture();
    for (auto v : values)
        p.setValueNotifyingHost (v);
    p.endChangeGesture();
}

class ParamUndoTest : public ::testing::Test
{
protected:
    void SetUp() override { runPosted(); } // nothing of an earlier test may still be posted

    ThreeKnobs proc;
    zorv::ParamUndo undo { proc };
    juce::AudioParameterFloat& a = *proc.knobs[0];
    juce::AudioParameterFloat& b = *proc.knobs[1];
    juce::AudioParameterFloat& c = *proc.knobs[2];
};

} // namespace

TEST_F (ParamUndoTest, WatchesEveryParameterButBypass)
{
    ASSERT_EQ (kqtest::ParamUndoProbe::params (undo).size(), 3u);
    for (auto* p : kqtest::ParamUndoProbe::params (undo))
        EXPECT_NE (p, proc.bypass);
}

TEST_F (ParamUndoTest, OneDragIsOneStepFromItsStartToItsEnd)
{
    drag (a, { 0.55f, 0.6f, 0.7f, 0.8f });
    EXPECT_TRUE (undo.commitPending);
    runPosted();
    EXPECT_FALSE (undo.commitPending);
    EXPECT_TRUE (undo.snapshot.empty());

    ASSERT_TRUE (undo.undoManager.undo());
    EXPECT_FLOAT_EQ (norm (a), 0.5f);
    EXPECT_FALSE (undo.undoManager.undo());

    ASSERT_TRUE (undo.undoManager.redo());
    EXPECT_FLOAT_EQ (norm (a), 0.8f);
}

TEST_F (ParamUndoTest, DragThatEndsWhereItBeganLeavesNoStep)
{
    drag (a, { 0.9f, 0.1f, 0.5f });
    runPosted();
    EXPECT_FALSE (undo.undoManager.canUndo());
    EXPECT_FALSE (undo.commitPending);
}

TEST_F (ParamUndoTest, GesturesOneAfterAnotherInOneCallAreOneStep)
{
    // What a preset does: one begin, set, end per parameter, all before the
    // posted commit runs.
    drag (a, { 0.1f });
    drag (b, { 0.2f });
    drag (c, { 0.5f }); // did not move: not part of the step
    runPosted();

    ASSERT_TRUE (undo.undoManager.undo());
    EXPECT_FLOAT_EQ (norm (a), 0.5f);
    EXPECT_FLOAT_EQ (norm (b), 0.5f);
    EXPECT_FALSE (undo.undoManager.canUndo());

    ASSERT_TRUE (undo.undoManager.redo());
    EXPECT_FLOAT_EQ (norm (a), 0.1f);
    EXPECT_FLOAT_EQ (norm (b), 0.2f);
}

TEST_F (ParamUndoTest, UndoAndRedoOwnGesturesAreNotRecorded)
{
    drag (a, { 0.3f });
    runPosted();

    ASSERT_TRUE (undo.undoManager.undo());
    runPosted();
    EXPECT_FALSE (undo.commitPending);
    EXPECT_TRUE (undo.undoManager.canRedo()); // a recorded step would have dropped the redo

    ASSERT_TRUE (undo.undoManager.redo());
    runPosted();
    EXPECT_FALSE (undo.commitPending);
    EXPECT_TRUE (undo.undoManager.canUndo());
    EXPECT_FALSE (undo.undoManager.canRedo());
}

TEST_F (ParamUndoTest, GesturesOffTheMessageThreadAreIgnored)
{
    std::thread other ([this]
    {
        a.beginChangeGesture();
        EXPECT_EQ (undo.gestureDepth, 0);
        a.setValueNotifyingHost (0.9f);
        a.endChangeGesture();
    });
    other.join();

    EXPECT_FALSE (undo.commitPending);
    runPosted();
    EXPECT_FALSE (undo.undoManager.canUndo());

    // Nor does an end whose begin came from elsewhere close a gesture held here.
    b.beginChangeGesture();
    std::thread ender ([this] { a.beginChangeGesture(); });
    ender.join();
    a.endChangeGesture();
    EXPECT_EQ (undo.gestureDepth, 1);
    b.endChangeGesture();
    EXPECT_EQ (undo.gestureDepth, 0);
}

TEST_F (ParamUndoTest, BypassIsNeverRecordedAndNeverCounted)
{
    proc.bypass->beginChangeGesture();
    EXPECT_EQ (undo.gestureDepth, 0);
    proc.bypass->setValueNotifyingHost (1.0f);
    proc.bypass->endChangeGesture();
    EXPECT_FALSE (undo.commitPending);

    // A bypass gesture inside a drag does not close the drag.
    a.beginChangeGesture();
    proc.bypass->beginChangeGesture();
    proc.bypass->endChangeGesture();
    EXPECT_EQ (undo.gestureDepth, 1);
    a.setValueNotifyingHost (0.7f);
    a.endChangeGesture();
    runPosted();

    ASSERT_TRUE (undo.undoManager.undo());
    EXPECT_FLOAT_EQ (norm (a), 0.5f);
    EXPECT_FLOAT_EQ (norm (*proc.bypass), 1.0f);
}

TEST_F (ParamUndoTest, EndWithoutBeginIsIgnored)
{
    a.endChangeGesture();
    EXPECT_EQ (undo.gestureDepth, 0);
    EXPECT_FALSE (undo.commitPending);
}

TEST_F (ParamUndoTest, LoadedStateClearsTheHistoryAtTheNextCommit)
{
    drag (a, { 0.2f });
    runPosted();
    ASSERT_TRUE (undo.undoManager.canUndo());

    undo.stateRestored = true;
    drag (b, { 0.9f }); // e.g. the load's own migration gesture
    runPosted();

    EXPECT_FALSE (undo.undoManager.canUndo());
    EXPECT_FALSE (undo.stateRestored);

    drag (c, { 0.1f }); // recording goes on afterwards
    runPosted();
    EXPECT_TRUE (undo.undoManager.canUndo());
}

TEST_F (ParamUndoTest, CommitArrivingDuringAnOpenGestureStaysPending)
{
    drag (a, { 0.2f });   // posts the commit
    b.beginChangeGesture(); // held open while the commit arrives
    b.setValueNotifyingHost (0.8f);
    runPosted();
    EXPECT_TRUE (undo.commitPending);
    EXPECT_FALSE (undo.undoManager.canUndo());

    b.endChangeGesture(); // not posted again
    drag (c, { 0.3f });
    runPosted();
    EXPECT_TRUE (undo.commitPending);
    EXPECT_FALSE (undo.undoManager.canUndo());

    undo.commitNow(); // what the undo keys do first
    EXPECT_FALSE (undo.commitPending);
    ASSERT_TRUE (undo.undoManager.undo());
    EXPECT_FLOAT_EQ (norm (a), 0.5f);
    EXPECT_FLOAT_EQ (norm (b), 0.5f);
    EXPECT_FLOAT_EQ (norm (c), 0.5f);
    EXPECT_FALSE (undo.undoManager.canUndo());
}

TEST (ParamUndoLifetime, CommitPostedBeforeDestructionDoesNothing)
{
    ThreeKnobs proc;
    auto undo = std::make_unique<zorv::ParamUndo> (proc);
    drag (*proc.knobs[0], { 0.9f });
    ASSERT_TRUE (undo->commitPending);
    undo.reset();
    runPosted(); // would touch the deleted recorder
    drag (*proc.knobs[0], { 0.1f }); // and the parameters no longer call it
    runPosted();
    SUCCEED();
}

// A control destroyed in the middle of a drag never ends its gesture. Without
// recovery the depth stays above 0 and nothing is ever recorded again.
TEST_F (ParamUndoTest, GestureLeftOpenByAClosedEditorIsRecovered)
{
    struct Case
    {
        const char* what;
        bool editorCallsEndOpenGestures;
    };

    for (const Case& k : { Case { "editor ends them when it closes", true },
                           Case { "next gesture finds the editor gone", false } })
    {
        SCOPED_TRACE (k.what);
        HostGestures host;
        proc.addListener (&host);
        undo.undoManager.clearUndoHistory();

        auto* editor = proc.createEditorIfNeeded();
        ASSERT_NE (editor, nullptr);
        a.beginChangeGesture(); // the drag that never ends
        a.setValueNotifyingHost (0.25f);

        if (k.editorCallsEndOpenGestures)
            undo.endOpenGestures();
        proc.editorBeingDeleted (editor);
        delete editor;

        drag (b, { 0.75f });
        runPosted();
        EXPECT_EQ (undo.gestureDepth, 0);
        EXPECT_FALSE (undo.commitPending);
        EXPECT_EQ (host.ends, host.begins); // the host saw the abandoned gesture end too

        // Both moves are undoable again (as one or two steps).
        while (undo.undoManager.undo()) {}
        EXPECT_FLOAT_EQ (norm (a), 0.5f);
        EXPECT_FLOAT_EQ (norm (b), 0.5f);

        proc.removeListener (&host);
    }
}

TEST_F (ParamUndoTest, UndoKeyCommitRecoversAGestureOfAClosedEditor)
{
    auto* editor = proc.createEditorIfNeeded();
    a.beginChangeGesture();
    a.setValueNotifyingHost (0.3f);
    proc.editorBeingDeleted (editor);
    delete editor;

    undo.commitNow(); // the undo key
    EXPECT_EQ (undo.gestureDepth, 0);
    runPosted();
    ASSERT_TRUE (undo.undoManager.undo());
    EXPECT_FLOAT_EQ (norm (a), 0.5f);
}

TEST_F (ParamUndoTest, OpenGestureWithoutEditorIsNotTakenForStale)
{
    // No editor was ever involved: a held gesture is live, not abandoned.
    a.beginChangeGesture();
    a.setValueNotifyingHost (0.3f);
    undo.commitNow();
    drag (b, { 0.6f });
    EXPECT_EQ (undo.gestureDepth, 1);
    a.endChangeGesture();
    EXPECT_EQ (undo.gestureDepth, 0);
}
