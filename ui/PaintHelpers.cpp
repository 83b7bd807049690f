/*
 * Two small helpers: one swaps hyphens for the Unicode minus sign, and one converts a 0..1 alpha
 * into a byte.
 */
#include "ui/PaintHelpers.h"

namespace px04ui
{
juce::String withMinusSigns (const juce::String& text)
{
    return text.replace ("-", juce::String::charToString ((juce::juce_wchar) 0x2212));
}

juce::uint8 alphaByte (float alpha)
{
    // Negative, zero and NaN inputs all fail the greater-than test and give 0. Otherwise, for
    // example, 0.5 rounds 127.5 up to 128.
    if (! (alpha > 0.0f))
        return 0;
    if (alpha >= 1.0f)
        return 255;
    return (juce::uint8) juce::roundToInt (alpha * 255.0f);
}
} // namespace px04ui
