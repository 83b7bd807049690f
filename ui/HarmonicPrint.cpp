/*
 * Shows a level as twelve bars lit from the left. litBars turns the level written by the owner
 * into a bar count, and paint lays the bars across the full width, with lit ones drawn brighter
 * and given a halo.
 */
#include "ui/HarmonicPrint.h"

#include "ui/Palette.h"

namespace px04ui
{
HarmonicPrint::HarmonicPrint()
{
    setTooltip ("How much harmonic weight is being added right now, measured on the audio. "
                "It grows as you drive harder and compress more.");
    // Found under the mouse itself, so its tooltip shows.
    setInterceptsMouseClicks (true, false);
}

int HarmonicPrint::litBars (float level)
{
    // Example: -30 dB gives (30 / 45) × 12 = 8 bars; -60 dB gives none and -15 dB all twelve.
    return juce::roundToInt (juce::jlimit (0.0f, 1.0f, (level + 60.0f) / 45.0f) * 12.0f);
}

void HarmonicPrint::paint (juce::Graphics& g)
{
    const auto lit = litBars (levelDb);
    const auto w = (float) getWidth(), h = (float) getHeight();
    // Twelve bars with eleven 2 px gaps take 22 px, so the row spans exactly the component's
    // width.
    const auto bw = (w - 22.0f) / 12.0f;
    const auto step = bw + 2.0f;
    const auto y = h / 2.0f - 2.5f;

    for (int i = 0; i < 12; ++i)
    {
        const auto x = (float) i * step;
        if (i < lit)
        {
            g.setColour (qm::col::warm.withAlpha ((juce::uint8) 0x2e));
            // The halo reaches 1.5 px past the bar on every side; the jmax keeps its width from
            // going negative on a very narrow component.
            g.fillRoundedRectangle (x - 1.5f, y - 1.5f, juce::jmax (bw + 3.0f, 0.0f), 8.0f, 2.0f);
            g.setColour (qm::col::warm.withAlpha ((juce::uint8) 0xf2));
        }
        else
        {
            g.setColour (qm::col::warm.withAlpha ((juce::uint8) 0x1a));
        }
        g.fillRoundedRectangle (x, y, bw, 5.0f, 1.0f);
    }
}
} // namespace px04ui
