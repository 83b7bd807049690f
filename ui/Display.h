#pragma once

#include <array>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace px04ui
{
// A scrolling six-second graph of the compressor's levels, drawn like a
// backlit display: gain reduction hanging from the top, the driven input as
// a faint area, the output as a glowing line, on a scale from +6 dB (top) to
// -42 dB (bottom). The threshold line can be dragged; a vertical drag in the
// plot drives the input; a double-click returns either to its default.
//
// The owner feeds it: every tick it writes the rings at historyIndex and
// advances it, writes the threshold and the status flags, and repaints when
// the new values should show.
class Display : public juce::Component
{
public:
    static constexpr int historySize = 360;   // six seconds at the owner's 60 Hz

    Display();
    ~Display() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // Level in dB to the fraction of the plot height from the top (+6 dB at 0, -42 dB at 1).
    static float levelFraction (float db);
    // Gain reduction in dB to the fraction from the top (none at 0, 24 dB or more at 1).
    static float reductionFraction (float db);

    float thresholdDb = -20.0f;
    juce::RangedAudioParameter* inputParam = nullptr;       // driven by a drag in the plot
    juce::RangedAudioParameter* thresholdParam = nullptr;   // moved by the threshold line
    bool showInput = true;
    bool showGr = true;
    bool showOutput = true;
    bool compressorOn = true;
    bool bypassed = false;
    bool audioPresent = false;
    bool thresholdHover = false;
    bool draggingThreshold = false;
    std::array<float, historySize> grHistory {};
    std::array<float, historySize> inputHistory {};
    std::array<float, historySize> outputHistory {};
    int historyIndex = 0;   // next slot the owner writes, also the oldest sample
    juce::Rectangle<float> plotArea;   // of the last paint; empty before the first
    bool driveHover = false;
    bool draggingDrive = false;
    float dragInputDb = 0.0f;
    float lastDragY = 0.0f;

private:
    struct Plot;

    // The paint's steps, in drawing order.
    void drawLevelGrid (juce::Graphics&, const Plot&) const;
    void drawTimeLabels (juce::Graphics&, const Plot&) const;
    void drawInputLayer (juce::Graphics&, const Plot&) const;
    void drawOutputLayer (juce::Graphics&, const Plot&) const;
    void drawThresholdLine (juce::Graphics&, const Plot&) const;
    void drawReductionLayer (juce::Graphics&, const Plot&) const;
    void drawDrivePill (juce::Graphics&, const Plot&) const;
    void drawStatusPill (juce::Graphics&, const Plot&) const;
    // The smooth curve through one history ring; `fraction` places a value down the plot.
    juce::Path historyCurve (const std::array<float, historySize>& ring, const Plot&, float (*fraction) (float)) const;

    bool inThresholdZone (juce::Point<float>) const;
    bool inPlotZone (juce::Point<float>) const;
    // Closes a threshold or drive drag and its gesture; nothing when none is open.
    void endDrag();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Display)
};
} // namespace px04ui
