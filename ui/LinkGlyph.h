#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kqtest
{
struct LinkGlyphProbe;
}

namespace px04ui
{
// Shows the gain mode (0 Off, 1 Link, 2 Auto) as two chain links: apart when
// the output does not follow the input, interlocked on a faint plate when it
// does, with an "AUTO" tag in the automatic mode. A click toggles Off / Link.
class LinkGlyph : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit LinkGlyph (juce::RangedAudioParameter& gainMode);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    friend struct kqtest::LinkGlyphProbe;

    juce::ParameterAttachment attachment;
    int modeIndex = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinkGlyph)
};
} // namespace px04ui
