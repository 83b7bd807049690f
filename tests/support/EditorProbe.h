#pragma once

#include "editor/PluginEditor.h"

#include <utility>

namespace kqtest
{
// The editor's private parts, for tests and for the tools that drive an editor
// without a host: its timer run by hand, its controls, and the meter state the
// timer keeps. The one state a test sets is the input ladder's peak and hold.
struct EditorProbe
{
    using Editor = PX04AudioProcessorEditor;

    // One tick of the 60 Hz timer, or n of them.
    static void tick (Editor& e, int n = 1)
    {
        for (int i = 0; i < n; ++i)
            e.timerCallback();
    }

    // Ticks until the panel shows, as the timer does once the typefaces are warm.
    static void reveal (Editor& e)
    {
        while (! e.revealed)
            e.timerCallback();
    }

    static bool revealed (const Editor& e) { return e.revealed; }
    static void layout (Editor& e) { e.layout(); }
    static void showPresetMenu (Editor& e) { e.showPresetMenu(); }

    // The canvas and what sits on it (or is built and kept off it).
    static juce::Component& content (Editor& e) { return e.content; }
    static juce::TooltipWindow& tooltipWindow (Editor& e) { return e.tooltipWindow; }
    static auto& presetWindow (Editor& e) { return e.presetWindow; }
    static qm::Key& prevKey (Editor& e) { return e.prevKey; }
    static qm::Key& nextKey (Editor& e) { return e.nextKey; }
    static qm::Key& outKey (Editor& e) { return e.outKey; }
    static qm::Key& inKey (Editor& e) { return e.inKey; }
    static qm::Key& topDownKey (Editor& e) { return e.topDownKey; }
    static qm::Key& bottomUpKey (Editor& e) { return e.bottomUpKey; }
    static qm::Key& learnKey (Editor& e) { return e.learnKey; }
    static qm::Key& ratioKey (Editor& e, int i) { return e.ratioKeys[(size_t) i]; }
    static qm::Key& fastKey (Editor& e) { return e.fastKey; }
    static qm::Key& autoKey (Editor& e) { return e.autoKey; }
    static px04ui::Knob& topDownKnob (Editor& e, Editor::TopDownKnob k) { return e.topDownKnobs[(size_t) k]; }
    static px04ui::Knob& upKnob (Editor& e, Editor::UpKnob k) { return e.upKnobs[(size_t) k]; }
    static juce::ToggleButton& compressorToggle (Editor& e) { return e.compressorToggle; }
    static px04ui::ChoiceSelector& characterSelector (Editor& e) { return e.characterSelector; }
    static px04ui::ChoiceSelector& ratioSelector (Editor& e) { return e.ratioSelector; }
    static px04ui::ChoiceSelector& gainModeSelector (Editor& e) { return e.gainModeSelector; }
    static px04ui::LayerSelector& layerSelector (Editor& e) { return e.layerSelector; }
    static px04ui::LinkGlyph& linkGlyph (Editor& e) { return e.linkGlyph; }
    static px04ui::HarmonicPrint& harmonicPrint (Editor& e) { return e.harmonicPrint; }
    static px04ui::Display& display (Editor& e) { return e.display; }

    // The panel rectangles the layout fixes.
    static juce::Rectangle<float> liftWindow (const Editor& e) { return e.liftWindow; }
    static juce::Rectangle<float> vuWindow (const Editor& e) { return e.vuWindow; }

    // The meter state the timer keeps, and what it asked to repaint last.
    static float liftSmoothedDb (const Editor& e) { return e.liftSmoothedDb; }
    static float liftShownDb (const Editor& e) { return e.liftShownDb; }
    static int liftPeakTicks (const Editor& e) { return e.liftPeakTicks; }
    static float vuShown (const Editor& e) { return e.vuShown; }
    static float vuLevelDb (const Editor& e) { return e.vuLevelDb; }
    static int vuPeakTicks (const Editor& e) { return e.vuPeakTicks; }
    static float inputPeakShownDb (const Editor& e) { return e.inputPeakShownDb; }
    static float inputPeakHoldDb (const Editor& e) { return e.inputPeakHoldDb; }
    static int shownProgram (const Editor& e) { return e.shownProgram; }
    static auto liftNeedleState (const Editor& e) { return e.liftNeedleState(); }
    static auto vuNeedleState (const Editor& e) { return e.vuNeedleState(); }
    static std::pair<int, int> ladderSegments (const Editor& e) { return e.ladderSegments(); }
    static const juce::RectangleList<int>& lastTickRepaint (const Editor& e) { return e.lastTickRepaint; }

    static void setInputPeaks (Editor& e, float shownDb, float holdDb)
    {
        e.inputPeakShownDb = shownDb;
        e.inputPeakHoldDb = holdDb;
    }
};
} // namespace kqtest
