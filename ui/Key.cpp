/*
 * Paints keyboard-style buttons and their LEDs. paintButton gathers the button's state and hands
 * it to paintKey, which draws the lip, the cap, its edge and highlight, and then either an arrow
 * or an optional LED with a label that shrinks to fit. paintLitLed draws the lit LED as stacked
 * glows for paintKey and other callers.
 */
#include "ui/Key.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"

namespace qm
{
Key::Key (const juce::String& name, bool withLed, int arrowDirection)
    : juce::Button (name), ledColour (col::led), hasLed (withLed), arrow (arrowDirection)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void Key::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // When isLit is set it decides the LED, not the toggle state.
    const bool lit = isLit ? isLit() : getToggleState();
    paintKey (g, getLocalBounds().toFloat(), getButtonText(), highlighted, down, isEnabled(),
              hasLed, lit, arrow, labelSize, ledColour);
}

void Key::paintKey (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& text,
                    bool highlighted, bool down, bool enabled, bool withLed, bool lit,
                    int arrowDirection, float labelSize, juce::Colour ledColour)
{
    constexpr float corner = 3.0f;

    // 1.5 px are trimmed off the bottom for the lip; a pressed cap moves down 1 px, and the lip's
    // offset shrinks by the same amount so it stays put.
    auto cap = bounds.reduced (0.5f).withTrimmedBottom (1.5f);
    if (down)
        cap = cap.translated (0.0f, 1.0f);

    // The lip stays put; a pressed cap sinks onto it and hides more of it.
    g.setColour (col::lip);
    g.fillRoundedRectangle (cap.translated (0.0f, down ? 0.5f : 1.5f), corner);

    const auto top = highlighted ? col::keyTop.brighter (0.07f) : col::keyTop;
    g.setGradientFill (juce::ColourGradient::vertical (top, cap.getY(), col::keyBot, cap.getBottom()));
    g.fillRoundedRectangle (cap, corner);

    g.setColour (col::keyEdge.withAlpha ((juce::uint8) 0xcc));
    g.drawRoundedRectangle (cap.reduced (0.5f), corner, 1.0f);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
    g.drawLine (cap.getX() + 3.0f, cap.getY() + 1.5f, cap.getRight() - 3.0f, cap.getY() + 1.5f, 1.0f);

    const auto foreground = ! enabled   ? col::legend
                          : highlighted ? col::ink
                          : col::light  ? col::label
                                        : juce::Colour (0xffdfe4ea);

    if (arrowDirection != 0)
    {
        const auto cx = cap.getCentreX(), cy = cap.getCentreY();
        // The sign of arrowDirection mirrors the triangle: its tip lies 5 px toward that side, its
        // base 3.5 px the other way.
        const auto a = (float) arrowDirection;
        juce::Path triangle;
        triangle.addTriangle (cx + 5.0f * a, cy, cx - 3.5f * a, cy - 5.0f, cx - 3.5f * a, cy + 5.0f);
        g.setColour (foreground);
        g.fillPath (triangle);
        // An arrow key draws no LED and no label.
        return;
    }

    auto size = labelSize;
    // The label font is 1.18 times labelSize in the bold sans face.
    auto font = px04ui::sans (size * 1.18f, 2, 0.04f);
    auto textArea = cap.reduced (10.0f, 0.0f);

    if (withLed)
    {
        const auto lx = textArea.getX() + 3.0f, ly = cap.getCentreY();
        if (lit)
        {
            paintLitLed (g, { lx, ly }, 2.75f, ledColour);
        }
        else
        {
            g.setColour (col::ledOff);
            g.fillEllipse (lx - 2.75f, ly - 2.75f, 5.5f, 5.5f);
        }
        // 10 px go to the LED, but never more than the text area holds.
        textArea.removeFromLeft (juce::jmin (10.0f, textArea.getWidth()));
    }

    // Shrinks in 0.5 steps until the label fits or the font height reaches 8 px or less; at that
    // point the label is drawn even if it is still too wide. Example: a labelSize of 10 starts at
    // a height of 11.8.
    while (juce::GlyphArrangement::getStringBounds (font, text).getWidth() > textArea.getWidth()
           && font.getHeight() > 8.0f)
    {
        size -= 0.5f;
        font = px04ui::sans (size * 1.18f, 2, 0.04f);
    }

    g.setColour (foreground);
    g.setFont (font);
    g.drawText (text, textArea, juce::Justification::centred, false);
}
void paintLitLed (juce::Graphics& g, juce::Point<float> centre, float coreRadius, juce::Colour colour)
{
    const auto dot = [&] (juce::Colour c, float radius)
    {
        g.setColour (c);
        g.fillEllipse (centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f);
    };
    dot (colour.withAlpha ((juce::uint8) 0x1a), coreRadius + 4.0f);
    dot (colour.withAlpha ((juce::uint8) 0x38), coreRadius + 2.0f);
    dot (colour, coreRadius);
    // The glint is a circle of diameter 0.6 × coreRadius drawn up and to the left of the centre,
    // which makes the LED look lit. Example: a radius of 2.75 gives a 1.65 px glint.
    const auto glint = coreRadius * 0.6f;
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
    g.fillEllipse (centre.x - glint, centre.y - glint, glint, glint);
}
} // namespace qm
