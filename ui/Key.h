#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

namespace kqtest
{
struct KeyProbe;
}

namespace qm
{
// A push button drawn as a hardware key: a gradient keycap over a dark lip,
// an optional LED left of a bold condensed caption, or an arrow instead of
// the caption. Colours come from qm::col at every paint.
class Key : public juce::Button
{
public:
    // arrow: 0 shows the caption (the name); +1 a right-pointing, -1 a
    // left-pointing triangle instead.
    Key (const juce::String& name, bool hasLed, int arrow);

    // When set, decides whether the LED is lit; when empty the LED follows
    // the toggle state. Set by the owner.
    std::function<bool()> isLit;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    // Paints one key into bounds; also used for the look-and-feel's toggle buttons.
    static void paintKey (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& text,
                          bool highlighted, bool down, bool enabled, bool hasLed, bool lit,
                          int arrow, float labelSize, juce::Colour ledColour);

private:
    friend struct kqtest::KeyProbe;

    juce::Colour ledColour;
    float labelSize = 9.5f;     // nominal caption size; font height is labelSize x 1.18
    bool hasLed;
    int arrow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Key)
};

// A lit LED: a faint halo 4 px and a brighter one 2 px beyond the core, the core
// itself, and a white glint up and to the left, sized from the core's radius.
void paintLitLed (juce::Graphics& g, juce::Point<float> centre, float coreRadius, juce::Colour colour);
} // namespace qm
