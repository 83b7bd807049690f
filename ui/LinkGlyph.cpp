/*
 * Shows a gain-mode parameter as a chain-link glyph and lets a click change it. The
 * ParameterAttachment callback rounds each new parameter value into modeIndex and repaints, and
 * paint reads only modeIndex and the hover state. A mouse-up inside the bounds writes Off or Link
 * back as one complete gesture. Mode 2 paints like Link, with an AUTO tag added below the links.
 */
#include "ui/LinkGlyph.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"

namespace px04ui
{
LinkGlyph::LinkGlyph (juce::RangedAudioParameter& gainMode)
    : attachment (gainMode, [this] (float value)
                  {
                      // Rounding maps a float such as 0.9999 or 2.0 onto the integer mode that
                      // paint and mouseUp compare against.
                      modeIndex = juce::roundToInt (value);
                      repaint();
                  })
{
    modeIndex = 1;
    // This runs the callback with the parameter's current value, so the default of 1 set just
    // above lasts only until then.
    attachment.sendInitialUpdate();
    setTooltip ("Input and Output linked: driving harder doesn't get louder. "
                "Click to switch Link on or off (Auto is in the GAIN keys).");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle ("Link Input and Output");
}

void LinkGlyph::mouseEnter (const juce::MouseEvent&) { repaint(); }
void LinkGlyph::mouseExit (const juce::MouseEvent&)  { repaint(); }

void LinkGlyph::mouseUp (const juce::MouseEvent& e)
{
    // A release outside the bounds does nothing, so dragging off the glyph cancels the click. Any
    // mode above 0 (Link or Auto) goes to Off, and Off goes to Link, so a click never selects
    // Auto: Auto (2) becomes 0.
    if (e.x >= 0 && e.x < getWidth() && e.y >= 0 && e.y < getHeight())
        attachment.setValueAsCompleteGesture (modeIndex > 0 ? 0.0f : 1.0f);
}

void LinkGlyph::paint (juce::Graphics& g)
{
    const bool hovered = isMouseOver (false);
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto cx = w / 2.0f, cy = h / 2.0f;
    // With a width of 40 (cx 20) in Link, the links span 9..22 and 18..31 and overlap by 4 px. In
    // Off, sep moves them to 6..19 and 21..34, leaving a 2 px gap.
    const auto sep = modeIndex <= 0 ? 3.0f : 0.0f;

    juce::Colour link;
    if (modeIndex >= 1)
    {
        g.setColour (colours::orange.withAlpha ((juce::uint8) 0x29));
        g.fillRoundedRectangle (cx - 15.0f, cy - 9.0f, 30.0f, 18.0f, 3.0f);
        link = hovered ? colours::orange.brighter (0.2f) : colours::orange;
    }
    else
    {
        link = hovered ? colours::dim : colours::mute;
    }

    const juce::PathStrokeType stroke (1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    g.setColour (link);
    for (const auto x : { cx - 11.0f - sep, cx - 2.0f + sep })
    {
        juce::Path p;
        p.addRoundedRectangle (x, cy - 3.5f, 13.0f, 7.0f, 3.5f, 3.5f, true, true, true, true);
        g.strokePath (p, stroke);
    }

    if (modeIndex == 2)
    {
        g.setColour (colours::orange.withAlpha ((juce::uint8) 0xd9));
        g.setFont (sans (8.625f, 0, 0.06f));
        // jmax keeps the tag's height at 0 rather than negative when the component is shorter than
        // cy + 7.
        g.drawText ("AUTO", juce::Rectangle<float> (0.0f, cy + 7.0f, w, juce::jmax (h - cy - 7.0f, 0.0f)),
                    juce::Justification::centredTop, false);
    }
}
} // namespace px04ui
