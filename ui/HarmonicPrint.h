#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace px04ui
{
// Twelve small bars lit from the left in proportion to a level: -60 dB and
// below light none, -15 dB and above all twelve (3.75 dB a bar).
class HarmonicPrint : public juce::Component, public juce::SettableTooltipClient
{
public:
    HarmonicPrint();

    void paint (juce::Graphics&) override;

    // The level shown, written by the owner before it repaints the print.
    float levelDb = -120.0f;

    // How many bars a level lights.
    static int litBars (float levelDb);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarmonicPrint)
};
} // namespace px04ui
