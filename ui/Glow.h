#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qm
{
// Draws text on one line with a soft halo, like a lit display: four copies one
// pixel off in each direction at a faint alpha, then the text itself.
void glow (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
           const juce::Font& font, juce::Colour colour, juce::Justification justification);
}
