#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qm
{
// Needle angle (radians, clockwise from straight up) for a value in VU:
// -20 VU at -0.8, 0 VU where the red band starts, +3 VU at +0.8, linear in
// amplitude, with 0.064 of travel beyond each end.
float vuNeedleAngle (float valueVu);

// Needle angle for a lift in dB on the LIFT scale: 0 dB at -0.8, 5 dB straight
// up, 20 dB at +0.8 (square-root law), no travel beyond the ends.
float liftNeedleAngle (float liftDb);

// A complete needle meter in `bounds`: body, cream glass, -20..+3 VU scale with
// its red band, PEAK light, needle at `valueVu` drawn at `opacity`, reflections.
void vuMeter (juce::Graphics& g, juce::Rectangle<float> bounds, float valueVu, bool peakLit, float opacity);

// The same meter with the 0..20 dB lift scale instead of the VU scale.
void liftMeter (juce::Graphics& g, juce::Rectangle<float> bounds, float liftDb, bool peakLit, float opacity);

// Section heading across the top of `area`: a rule with end ticks, broken in
// the middle by `text`. Only x, y and width of `area` are used.
void bracket (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, float alpha);
} // namespace qm
