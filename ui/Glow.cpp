/*
 * Draws a single line of text with a halo: four faint copies shifted one pixel left, right, up and
 * down, then the full-colour text on top.
 */
#include "ui/Glow.h"

namespace qm
{
void glow (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
           const juce::Font& font, juce::Colour colour, juce::Justification justification)
{
    g.setFont (font);
    // 0x29 is about 16% alpha, so the overlapping copies form a soft rim rather than a bold
    // outline.
    g.setColour (colour.withAlpha ((juce::uint8) 0x29));
    for (const auto& [dx, dy] : { std::pair (-1.0f, 0.0f), std::pair (1.0f, 0.0f),
                                  std::pair (0.0f, -1.0f), std::pair (0.0f, 1.0f) })
        g.drawText (text, area.translated (dx, dy), justification, false);

    g.setColour (colour);
    g.drawText (text, area, justification, false);
}
} // namespace qm
