#include "ui/Knob.h"

namespace px04ui
{
Knob::Knob (bool isBipolar, juce::String tooltip)
    : bipolar (isBipolar)
{
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    setTextBoxStyle (juce::Slider::TextBoxBelow, false, 86, 24);
    setMouseDragSensitivity (220);
    // Velocity mode stays off: a plain drag is absolute, Shift swaps to a slow velocity drag.
    setVelocityModeParameters (0.6, 1, 0.08, true, juce::ModifierKeys::shiftModifier);
    getProperties().set ("bipolar", bipolar);
    setTooltip (tooltip);
}

Knob::~Knob() = default;

// The look-and-feel draws hover differently, so show and drop it at once.
void Knob::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    repaint();
}

void Knob::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);
    repaint();
}
} // namespace px04ui
