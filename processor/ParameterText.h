#pragma once

#include <juce_core/juce_core.h>

// The texts the host and the knob boxes show for parameter values, and the readers
// that turn typed text back into plain values. Texts use the ASCII hyphen-minus and
// "." whatever the process locale. Readers never clamp: the framework limits the
// value to the parameter's range and step afterwards.
namespace px04::text
{
// Fixed point with one decimal, nearest decimal with exact halves to even: "-0.0" for -0.04.
juce::String oneDecimal (float value);
// Nearest integer with halves to even: 40.5 gives "40", 41.5 gives "42".
juce::String wholeNumber (float value);

juce::String signedDecibels (float value); // "+3.5 dB", "0.0 dB", "-24.0 dB"
juce::String decibels (float value);       // "-26.0 dB", "8.0 dB"
juce::String percent (float value);        // "40 %"
juce::String milliseconds (float value);   // "9.9 ms", "25 ms"
juce::String hertzOrOff (float value);     // "Off", "80 Hz"
juce::String ratio (float value);          // "1:2.0"
juce::String focus (float value);          // "Even", "Sustain 30", "Attack 50"
juce::String release (float value);        // "Auto", "150 ms"

// The longest leading number of the text (optional sign, digits, at most one point), 0 when none.
double readNumber (const juce::String& text);

float readPlainNumber (const juce::String& text);
float readHertzOrOff (const juce::String& text);
float readRatio (const juce::String& text);
float readFocus (const juce::String& text);
float readRelease (const juce::String& text);
} // namespace px04::text
