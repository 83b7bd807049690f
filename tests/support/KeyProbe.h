#pragma once

#include "ui/Key.h"

namespace kqtest
{
// What a key is made with and keeps to itself, for tests.
struct KeyProbe
{
    static juce::Colour ledColour (const qm::Key& key) { return key.ledColour; }
    static float labelSize (const qm::Key& key) { return key.labelSize; }
};
} // namespace kqtest
