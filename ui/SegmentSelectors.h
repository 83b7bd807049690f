#pragma once

#include <array>
#include <functional>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace kqtest
{
struct SegmentSelectorProbe;
}

namespace px04ui
{
// Paints a row of hardware-style push keys, one per label, side by side in
// bounds: lit keys sit pressed in with a glowing LED. isLit is asked once per
// key; hoverIndex outside the row means no key is hovered; dimmed composites
// the whole row at 45 %. Draws no background and does not clip.
void paintSegments (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::StringArray& labels,
                    const std::function<bool (int)>& isLit, int hoverIndex, bool dimmed);

// The key under a mouse at x in a row of n keys and the given width: the row
// is split into n equal slices (a gap belongs to the slice that holds it), and
// points beyond either end belong to the end keys. -1 when there is no key to
// hit: no keys, or a row without width.
int segmentIndexAt (float x, float width, int n);

// A row of equal key slices that lights the key under the mouse: keeps the
// hovered key, repaints when it changes and always on leaving.
class SegmentRow : public juce::Component
{
public:
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

protected:
    explicit SegmentRow (int numKeys) : keyCount (numKeys) {}

    // The key under a mouse at x; -1 when the row has no key to hit.
    int keyAt (float x) const { return segmentIndexAt (x, (float) getWidth(), keyCount); }

    const int keyCount;
    int hoverIndex = -1;

private:
    friend struct kqtest::SegmentSelectorProbe;
};

// A one-of-N selector on a choice parameter: the key of the parameter's
// current index is lit; a click on another key sets it as one gesture.
class ChoiceSelector : public SegmentRow, public juce::SettableTooltipClient
{
public:
    ChoiceSelector (juce::RangedAudioParameter& parameter, juce::StringArray labels, const juce::String& tooltip);
    ~ChoiceSelector() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    friend struct kqtest::SegmentSelectorProbe;

    juce::StringArray labels;
    juce::ParameterAttachment attachment;
    int selected = 0;

public:
    bool dimmed = false;   // written by the owner; repaint after changing it

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceSelector)
};

// Three independent toggles, GR, IN and OUT, choosing the history display's
// layers. Every click toggles one and calls onChange.
class LayerSelector : public SegmentRow, public juce::SettableTooltipClient
{
public:
    LayerSelector();
    ~LayerSelector() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::array<bool, 3> layers { true, true, true };   // GR, IN, OUT
    std::function<void()> onChange;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayerSelector)
};
} // namespace px04ui
