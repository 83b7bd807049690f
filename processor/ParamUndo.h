#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace kqtest
{
struct ParamUndoProbe;
}

namespace zorv
{

// Turns the parameter changes that users make through change gestures into undo
// steps. Every parameter of the processor except its bypass parameter is watched.
// The first gesture of a group snapshots all watched values; when the last one
// closes, a commit is posted to the message thread and records every value that
// moved as one step. Groups that close before the posted commit runs join it, so
// a preset's seven gestures become one step.
//
// Everything except stateRestored and alive lives on the message thread: gestures
// arriving on any other thread are ignored.
class ParamUndo : private juce::AudioProcessorParameter::Listener
{
public:
    struct Change
    {
        int index = 0;       // position in params
        float before = 0.0f; // normalised value in the snapshot
        float after = 0.0f;  // normalised value at commit
    };

    class Step : public juce::UndoableAction
    {
    public:
        Step (ParamUndo& ownerIn, std::vector<Change> changesIn);
        ~Step() override = default;

        bool perform() override;
        bool undo() override;
        int getSizeInUnits() override;

    private:
        ParamUndo& owner;
        std::vector<Change> changes;
        bool firstPerform = true;

        void apply (bool useAfter);
    };

    // Watches every parameter of the processor except getBypassParameter().
    explicit ParamUndo (juce::AudioProcessor& processorToWatch);
    ~ParamUndo() override;

    // Records a pending group now, when no gesture is open. Called by the posted
    // commit and by the undo keys before they undo or redo.
    void commitNow();

    // Ends, with host notification, every gesture that the recorder still counts as
    // open. A control destroyed in the middle of a drag never ends its gesture; the
    // editor calls this when it closes so the group can be recorded and the history
    // keeps working. Message thread only; does nothing elsewhere.
    void endOpenGestures();

private:
    friend struct kqtest::ParamUndoProbe;

    juce::AudioProcessor& processor;
    std::vector<juce::AudioProcessorParameter*> params;

public:
    // The undo keys use these and undoManager: after a state load (stateRestored,
    // which the loader sets from any thread) they drop the open group and the history.
    std::vector<float> snapshot;
    int gestureDepth = 0;
    bool commitPending = false;

private:
    bool applying = false;

public:
    juce::UndoManager undoManager { 30000, 200 };
    std::atomic<bool> stateRestored { false };

private:
    std::shared_ptr<std::atomic<bool>> alive;

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    static bool onMessageThread();
    void postCommit();
    void dropStaleGestures();

    // Which watched parameters have a gesture open, so that a gesture that never
    // ends can be told apart from a live one and closed.
    std::vector<std::uint8_t> open;
    std::vector<int> positionOfIndex;  // processor parameter index -> position in params
    // The editor that was open when the current group's first gesture began; when
    // it has gone while gestures are still counted open, those gestures are stale.
    juce::Component::SafePointer<juce::AudioProcessorEditor> groupEditor;
    bool groupHadEditor = false;

    JUCE_DECLARE_NON_COPYABLE (ParamUndo)
};

} // namespace zorv
