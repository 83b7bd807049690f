#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qm
{
// Paints the cabinet face: a vertical gradient, a fine noise grain tiled from
// the origin of g's coordinate space, and a one-pixel edge.
void cabinet (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerRadius);

// The grain: 128 x 128 ARGB, made on first use from a fixed generator, so it
// is the same in every process; kept until the process ends.
const juce::Image& cabinetGrain();
}
