#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// Where a meter window's needle pivots (below the glass) and how long its arc is.
struct NeedleGeometry
{
    juce::Point<float> pivot;
    float radius;
};

inline NeedleGeometry needleGeometry (juce::Rectangle<float> window)
{
    constexpr float sin08 = 0.7173560857772827f;
    const auto glass = window.reduced (6.0f);
    const float r = std::min ((glass.getWidth() / 2.0f - 24.0f) / sin08, 1.1f * glass.getHeight());
    return { { glass.getCentreX(), glass.getY() + 0.3f * glass.getHeight() + r }, r };
}

// The needle's angle from vertical: it is the darkest stroke on the circle of
// radius d around the pivot, so take the middle of the darkest run.
// brightnessAt (x, y) reads the picture at a point in the meter's coordinates.
template <typename BrightnessAt>
float darkestAngleOnCircle (juce::Point<float> pivot, float d, BrightnessAt&& brightnessAt)
{
    std::vector<std::pair<float, float>> samples;
    float darkest = 2.0f;
    for (float a = -0.95f; a <= 0.95f; a += 0.0005f)
    {
        const float brightness = brightnessAt (pivot.x + d * std::sin (a), pivot.y - d * std::cos (a));
        samples.emplace_back (a, brightness);
        darkest = std::min (darkest, brightness);
    }
    float sum = 0.0f;
    int count = 0;
    for (const auto& [a, brightness] : samples)
        if (brightness <= darkest + 0.02f)
        {
            sum += a;
            ++count;
        }
    return sum / (float) count;
}
