#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace px04ui
{
// The panel's rotary control: a slider preset to the behaviour every knob
// shares (270-degree vertical-drag travel, Shift for a fine velocity drag, an
// editable value box below). The look-and-feel draws it; the owner attaches
// it to a parameter.
class Knob : public juce::Slider
{
public:
    // bipolar: the range is centred on zero. Published as the component
    // property "bipolar" for look-and-feels that want to tell the kinds apart.
    Knob (bool bipolar, juce::String tooltip);
    ~Knob() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    const bool bipolar;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
} // namespace px04ui
