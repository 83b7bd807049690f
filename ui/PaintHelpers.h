#pragma once

#include <juce_graphics/juce_graphics.h>

// Small helpers shared by the kit's painters.
namespace px04ui
{
// Replaces every ASCII hyphen-minus by the minus sign U+2212, as the panel
// shows negative numbers.
juce::String withMinusSigns (const juce::String& text);

// A float alpha as a byte: 0 at or below 0, 255 at or above 1, else rounded
// to the nearest integer.
juce::uint8 alphaByte (float alpha);
} // namespace px04ui
