/*
 * Switches the twelve variable kit colours between the dark and light sets by copying each
 * 0xAARRGGBB value of the chosen set into its inline juce::Colour; repeat calls for the set
 * already in force return early.
 */
#include "ui/Palette.h"

namespace qm::col
{
void setLight (bool wantLight)
{
    if (wantLight == light)
        return;

    light = wantLight;
    const auto& s = wantLight ? lightSet : darkSet;
    faceTop = juce::Colour (s.faceTop);
    faceBot = juce::Colour (s.faceBot);
    edge    = juce::Colour (s.edge);
    ink     = juce::Colour (s.ink);
    label   = juce::Colour (s.label);
    legend  = juce::Colour (s.legend);
    rule    = juce::Colour (s.rule);
    divider = juce::Colour (s.divider);
    keyTop  = juce::Colour (s.keyTop);
    keyBot  = juce::Colour (s.keyBot);
    lip     = juce::Colour (s.lip);
    keyEdge = juce::Colour (s.keyEdge);
}
} // namespace qm::col
