#pragma once

// The editor class is defined over five files: PluginEditor.cpp (construction and wiring, layout,
// parameter helpers), EditorTimer.cpp (the 60 Hz tick and the repaints it asks for),
// PanelPainter.cpp (the panel artwork behind the controls), PresetWindow.cpp (the preset window
// and its menu) and UndoKeys.cpp (keyboard focus and the undo keys).

#include "processor/PluginProcessor.h"
#include "ui/Display.h"
#include "ui/Fonts.h"
#include "ui/HarmonicPrint.h"
#include "ui/Key.h"
#include "ui/Knob.h"
#include "ui/LinkGlyph.h"
#include "ui/Logo.h"
#include "ui/Look.h"
#include "ui/Palette.h"
#include "ui/SegmentSelectors.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace kqtest
{
struct EditorProbe;
}

// The plug-in window: the Bottom Up panel on a fixed 760 x 540 canvas that
// scales uniformly with the window, its meters driven by a 60 Hz timer.
//
// Everything but the window's own overrides and the panel's constants is
// private: the panel painter and the timer are the editor's own, and tests
// reach the rest through kqtest::EditorProbe.
class PX04AudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit PX04AudioProcessorEditor (PX04AudioProcessor&);
    ~PX04AudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    static constexpr float upRatioValues[4] = { 1.5f, 2.0f, 3.0f, 4.0f };
    static constexpr int canvasWidth = 760;
    static constexpr int canvasHeight = 540;

    // Positions in the knob groups, in the order of their parameters.
    enum TopDownKnob { attackKnob, releaseKnob, sidechainKnob, mixKnob, thresholdKnob, inputKnob, weightKnob,
                       outputKnob };
    enum UpKnob { upThresholdKnob, upFloorKnob, upRangeKnob, upRatioKnob, upFocusKnob, upReleaseKnob, upHpfKnob,
                  upMixKnob };

private:
    friend struct kqtest::EditorProbe;

    void timerCallback() override;

    // The constructor's steps, in the order it takes them (PluginEditor.cpp).
    void addPanelControls();
    void wireMeterSourceKeys();
    void wirePresetControls();
    void wireDisplay();
    void attachTopDownKnobs();
    void attachCompressorToggle();
    void addBottomUpKnobs();
    void addModeKeys();
    void addRatioKeys();
    void addReleaseKeys();
    void wireLearnKey();
    void restoreWindowSize();
    void routeKeyboardFocus();
    void recordRestingNeedles();

    // The click of OUT (false) or IN (true): which level the right-hand meter shows.
    void showMeterSource (bool input);

    // The tick's steps, in the order it takes them (EditorTimer.cpp).
    bool revealOnceFontsWarm();
    void markFirstTick();
    void reportPaintTimes();
    void takeLift();
    std::pair<float, float> takePeaks();
    void feedHistories();
    void holdInputPeak();
    void easeHarmonicPrint();
    void dimWhileCompressorOut (bool on);
    void takeVuLevel();
    void moveLiftNeedle (bool on);
    void moveVuNeedle (float inputPeakDb, float outputPeakDb);
    void repaintChangedProgram();

    // Places the controls on the canvas and fixes the panel rectangles.
    void layout();
    void showPresetMenu();

    // The canvas every control sits on.
    class Content : public juce::Component
    {
    public:
        explicit Content (PX04AudioProcessorEditor& e) : editor (e) {}
        void paint (juce::Graphics&) override;
        void paintOverChildren (juce::Graphics&) override {}

    private:
        void drawKnobCaption (juce::Graphics&, const juce::Component& knob, const juce::String& text,
                              bool emphasised) const;
        void drawLogo (juce::Graphics&) const;
        void drawLogotype (juce::Graphics&) const;
        void drawFooter (juce::Graphics&) const;
        void drawInputLadder (juce::Graphics&) const;

        PX04AudioProcessorEditor& editor;
    };

    // The recessed display showing the current preset's name; a click opens the menu.
    class PresetWindow : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        PresetWindow();
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        std::function<juce::String()> nameFunction;
        std::function<void()> onClick;
    };

    // Hands keyboard focus to the editor on any click outside text fields, so
    // that the undo keys reach it.
    class ClickFocus : public juce::MouseListener
    {
    public:
        explicit ClickFocus (PX04AudioProcessorEditor& e) : editor (e) {}
        void mouseDown (const juce::MouseEvent&) override;

    private:
        PX04AudioProcessorEditor& editor;
    };

    // Destroyed last of all members: reports that the editor is completely gone.
    class GoneMark
    {
    public:
        explicit GoneMark (PX04AudioProcessor& p) : proc (p) {}
        ~GoneMark();

    private:
        PX04AudioProcessor& proc;
    };

    // Visible state of a needle meter, used to repaint only what moved.
    struct NeedleState
    {
        float angle = 0.0f;
        bool peakLit = false;
        float opacity = 1.0f;
    };

    GoneMark goneMark;
    bool revealed = false;
    bool inputGuardInstalled = false;
    double revealStartMs = 0.0;
    int hiddenTicks = 0;
    ClickFocus clickFocus { *this };
    bool firstPaintReported = false;
    bool firstTickMarked = false;
    PX04AudioProcessor& proc;
    px04ui::Look look;
    juce::SharedResourcePointer<px04ui::Fonts> fonts;
    Content content { *this };
    juce::TooltipWindow tooltipWindow { this, 650 };
    qm::Key prevKey { "PREV", false, -1 };
    qm::Key nextKey { "NEXT", false, +1 };
    PresetWindow presetWindow;
    qm::Key outKey { "OUT", true, 0 };
    qm::Key inKey { "IN", true, 0 };
    bool meterShowsInput = false;
    float vuShown = -20.0f;
    float vuLevelDb = -120.0f;
    int vuPeakTicks = 0;
    juce::Rectangle<float> cabinetArea, liftWindow, vuWindow, inputStrip;
    int shownProgram = -1;
    juce::SharedResourcePointer<qm::Logo> logo;
    px04ui::ChoiceSelector characterSelector;
    px04ui::HarmonicPrint harmonicPrint;
    px04ui::LinkGlyph linkGlyph;
    juce::ToggleButton compressorToggle { "IN" };
    px04ui::ChoiceSelector ratioSelector;
    px04ui::ChoiceSelector gainModeSelector;
    px04ui::LayerSelector layerSelector;
    px04ui::Display display;
    std::array<px04ui::Knob, 8> topDownKnobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 8> topDownAttachments;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> compressAttachment;
    qm::Key topDownKey { "TOP DOWN", true, 0 };
    qm::Key bottomUpKey { "BOTTOM UP", true, 0 };
    qm::Key learnKey { "LEARN", true, 0 };
    std::array<qm::Key, 4> ratioKeys;
    qm::Key fastKey { "FAST", true, 0 };
    qm::Key autoKey { "AUTO", true, 0 };
    std::array<px04ui::Knob, 8> upKnobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 8> upAttachments;
    bool upLayout = false;
    float liftShownDb = 0.0f;
    float liftSmoothedDb = 0.0f;
    int liftPeakTicks = 0;
    float grSmoothedDb = 0.0f;
    float inputPeakShownDb = -120.0f;
    float outputPeakShownDb = -120.0f;
    float inputLevelSmoothedDb = -120.0f;
    float outputLevelSmoothedDb = -120.0f;
    float inputPeakHoldDb = -120.0f;
    int inputHoldTicks = 0;
    int tickCount = 0;
    int silentTicks = 0;

    // What the last repaints showed, so a tick repaints only what changed.
    NeedleState liftPainted, vuPainted;
    int ladderLitPainted = 0, ladderHoldPainted = 0;
    std::array<bool, 7> keyLitPainted {};
    // The canvas areas the last tick asked to repaint.
    juce::RectangleList<int> lastTickRepaint;

    // Pure helpers the painter and the timer share.
    static int nearestRatioKey (float upRatio);
    NeedleState liftNeedleState() const;
    NeedleState vuNeedleState() const;
    // Lit segments and hold segment (1-based, 0 for none) of the input ladder.
    std::pair<int, int> ladderSegments() const;

    void wireKnob (px04ui::Knob&, const juce::String& paramID,
                   std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& slot);
    void setParameterInGesture (const juce::String& paramID, float plainValue);
    float plainValue (const juce::String& paramID) const;
    void topDownReset();
    void applyPreset (int index);
    void evaluateLearn();
    void repaintCanvas (juce::Rectangle<int> area);
    void repaintChangedMeters();
    void repaintChangedKeys();
    void mark (const juce::String& text) const;
    bool installInputGuard();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PX04AudioProcessorEditor)
};
