// Keyboard focus on click, and the undo and redo keys.
#include "editor/PluginEditor.h"

#include "diag/StartupTrace.h"
#include "processor/ParamUndo.h"

void PX04AudioProcessorEditor::ClickFocus::mouseDown (const juce::MouseEvent& e)
{
    if (! editor.revealed || ! editor.isShowing())
        return;
    if (juce::Component::getCurrentlyFocusedComponent() == &editor)
        return;
    // A text field keeps the focus it takes for itself.
    for (auto* c = e.originalComponent; c != nullptr && c != &editor; c = c->getParentComponent())
        if (dynamic_cast<juce::TextEditor*> (c) != nullptr)
            return;

    const double start = juce::Time::getMillisecondCounterHiRes();
    editor.grabKeyboardFocus();
    const double took = juce::Time::getMillisecondCounterHiRes() - start;
    if (took > 2.0)
        editor.mark ("editor: taking keyboard focus took " + juce::String (took, 1) + " ms");
}

bool PX04AudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
#if JUCE_MAC
    const bool undoChord = mods.isCommandDown() && ! mods.isCtrlDown() && ! mods.isAltDown();
#else
    // Elsewhere the command modifier is Ctrl itself.
    const bool undoChord = mods.isCtrlDown() && ! mods.isAltDown();
#endif
    if (! undoChord || juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode()) != 'z')
        return false;

    if (proc.paramUndo == nullptr)
        return false;
    auto& undo = *proc.paramUndo;
    if (undo.stateRestored.exchange (false))
    {
        // A loaded state replaced everything the history refers to.
        undo.gestureDepth = 0;
        undo.commitPending = false;
        undo.snapshot.clear();
        undo.undoManager.clearUndoHistory();
    }
    undo.commitNow();

    const bool redo = mods.isShiftDown();
    const bool done = redo ? undo.undoManager.redo() : undo.undoManager.undo();
    const juce::String word (redo ? "redo" : "undo");
    mark (done ? word : word + " (nothing to " + word + ")");
    return true;
}
