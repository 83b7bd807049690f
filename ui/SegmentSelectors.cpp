/*
 * Paints rows of push keys and maps mouse x back to key indices for two selectors built on them.
 * SegmentRow tracks the hovered key through keyAt; each subclass's paint hands paintSegments its
 * captions, a lit test and that hover index. ChoiceSelector lights the key matching its
 * parameter's rounded value and writes clicks back through its attachment, while LayerSelector
 * flips one of three flags per click and reports through onChange. Hit testing splits the width
 * evenly and ignores the gaps painting leaves.
 */
#include "ui/SegmentSelectors.h"

#include "ui/Fonts.h"
#include "ui/Key.h"
#include "ui/Palette.h"

#include <cmath>

namespace px04ui
{
void paintSegments (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::StringArray& labels,
                    const std::function<bool (int)>& isLit, int hoverIndex, bool dimmed)
{
    using namespace juce;

    g.saveState();
    if (dimmed)
        g.beginTransparencyLayer (0.45f);

    const int n = labels.size();
    if (n > 0)
    {
        const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
        const float gap = h > 22.0f ? 5.0f : 3.0f;
        // Gaps are taken from the width first: w 100, n 3, h 24 give gap 5, slice 30, step 35, key
        // width 29 and key height 21.5.
        const float slice = (w - (float) (n - 1) * gap) / (float) n;
        const float step = slice + gap;
        const float kw = jmax (slice - 1.0f, 0.0f);
        const float kh = jmax (jmax (h - 1.0f, 0.0f) - 1.5f, 0.0f);
        // Rows 16 px high or less drop the LEDs, and ls, the room kept for one beside the caption,
        // becomes 0.
        const bool withLeds = h > 16.0f;
        const float ls = withLeds ? 10.0f : 0.0f;
        constexpr float corner = 3.0f;

        for (int i = 0; i < n; ++i)
        {
            const bool lit = isLit (i);
            const bool hovered = (i == hoverIndex);
            const float kx = x + (float) i * step + 0.5f;
            const float ky = y + 0.5f + (lit ? 1.0f : 0.0f);

            // The lip's bottom stays put; a pressed key covers more of it.
            g.setColour (qm::col::lip);
            // In both states the lip starts at y + 2: 0.5 + 1.5 when unlit, 1.5 + 0.5 when lit.
            g.fillRoundedRectangle (Rectangle<float> (kx, ky + (lit ? 0.5f : 1.5f), kw, kh), corner);

            Colour top, bottom;
            if (lit)
            {
                top = qm::col::keyBot.darker (0.3f);
                bottom = qm::col::keyBot.darker (0.05f);
            }
            else
            {
                top = hovered ? qm::col::keyTop.brighter (0.07f) : qm::col::keyTop;
                bottom = qm::col::keyBot;
            }
            g.setGradientFill (ColourGradient (top, 0.0f, ky, bottom, 0.0f, ky + kh, false));
            g.fillRoundedRectangle (Rectangle<float> (kx, ky, kw, kh), corner);

            g.setColour (qm::col::keyEdge.withAlpha ((uint8) (lit ? 0x80 : 0xcc)));
            g.drawRoundedRectangle (Rectangle<float> (kx + 0.5f, ky + 0.5f, jmax (kw - 1.0f, 0.0f), jmax (kh - 1.0f, 0.0f)),
                                    corner, 1.0f);

            // A dark bar along the top edge shades a pressed key; an unpressed one gets a faint
            // highlight line instead.
            if (lit)
            {
                g.setColour (Colours::black.withAlpha ((uint8) 0x59));
                g.fillRect (Rectangle<float> (kx + 3.0f, ky + 0.5f, jmax (kw - 6.0f, 0.0f), 1.5f));
            }
            else
            {
                g.setColour (Colours::white.withAlpha ((uint8) 0x1a));
                g.drawLine (kx + 3.0f, ky + 1.5f, kx + kw - 3.0f, ky + 1.5f, 1.0f);
            }

            const auto caption = labels[i];
            float size = 8.0f;
            auto font = sans (size * 1.18f, 2, 0.04f);
            // Shrinks the caption in 0.5 steps until caption plus LED room fits within kw minus
            // 10, stopping once the font height is no more than 8, so a long caption may stay
            // wider than the key.
            while (GlyphArrangement::getStringBounds (font, caption).getWidth() + ls > kw - 10.0f
                   && font.getHeight() > 8.0f)
            {
                size -= 0.5f;
                font = sans (size * 1.18f, 2, 0.04f);
            }

            const float tw = GlyphArrangement::getStringBounds (font, caption).getWidth();
            // LED and caption are centred together as one group of width tw + ls.
            const float gx = kx + kw / 2.0f - (tw + ls) / 2.0f;

            if (withLeds)
            {
                // The LED sits 2.5 px into the 10 px lead-in, centred on the key's height.
                const float cx = gx + 2.5f, cy = ky + kh / 2.0f;
                if (lit)
                {
                    qm::paintLitLed (g, { cx, cy }, 2.25f, qm::col::led);
                }
                else
                {
                    g.setColour (qm::col::ledOff);
                    g.fillEllipse (cx - 2.25f, cy - 2.25f, 4.5f, 4.5f);
                }
            }

            g.setColour (lit || hovered ? qm::col::ink : qm::col::legend);
            g.setFont (font);
            g.drawText (caption, Rectangle<float> (gx + ls, ky, tw + 2.0f, kh), Justification::centredLeft, false);
        }
    }

    if (dimmed)
        g.endTransparencyLayer();
    g.restoreState();
}

int segmentIndexAt (float x, float width, int n)
{
    // The negated test also rejects a NaN width.
    if (n <= 0 || ! (width > 0.0f) || ! std::isfinite (x))
        return -1;
    const float slice = width / (float) n;
    // Example: width 90, n 3 give slice 30; x 75 maps to 2.5, key 2; x 400 clamps to 3, then to
    // key 2; x -10 gives -0.33, which truncates to key 0.
    const float at = juce::jlimit (-1.0f, (float) n, x / slice);   // keeps the cast in range
    return juce::jlimit (0, n - 1, (int) at);
}

//==============================================================================
void SegmentRow::mouseMove (const juce::MouseEvent& e)
{
    const int i = keyAt (e.position.x);
    if (i != hoverIndex)
    {
        hoverIndex = i;
        repaint();
    }
}

void SegmentRow::mouseExit (const juce::MouseEvent&)
{
    hoverIndex = -1;
    repaint();
}

//==============================================================================
ChoiceSelector::ChoiceSelector (juce::RangedAudioParameter& parameter, juce::StringArray keyLabels,
                                const juce::String& tooltip)
    : SegmentRow (keyLabels.size()),
      labels (std::move (keyLabels)),
      attachment (parameter, [this] (float v)
                  {
                      // The attachment hands over the parameter's value, rounded here to a key
                      // index; an index outside the row lights no key.
                      selected = juce::roundToInt (v);
                      repaint();
                  })
{
    // Without this initial update selected stays 0 until the parameter next changes.
    attachment.sendInitialUpdate();
    setTooltip (tooltip);
    setTitle (parameter.getName (32));
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

ChoiceSelector::~ChoiceSelector() = default;

void ChoiceSelector::paint (juce::Graphics& g)
{
    paintSegments (g, getLocalBounds().toFloat(), labels, [this] (int i) { return i == selected; }, hoverIndex, dimmed);
}

void ChoiceSelector::mouseDown (const juce::MouseEvent& e)
{
    // A click in a gap selects the key whose equal slice holds it.
    const int i = keyAt (e.position.x);
    if (i < 0)
        return;
    // Opens no gesture when the key is already the parameter's value.
    attachment.setValueAsCompleteGesture ((float) i);
}

//==============================================================================
namespace
{
const juce::StringArray& layerCaptions()
{
    static const juce::StringArray captions { "GR", "IN", "OUT" };
    return captions;
}
} // namespace

LayerSelector::LayerSelector() : SegmentRow (3)
{
    setTooltip ("Choose what the display draws: gain reduction, the driven input, the output.");
    setTitle ("Display layers");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

LayerSelector::~LayerSelector() = default;

void LayerSelector::paint (juce::Graphics& g)
{
    paintSegments (g, getLocalBounds().toFloat(), layerCaptions(),
                   [this] (int i) { return i >= 0 && i < (int) layers.size() && layers[(size_t) i]; },
                   hoverIndex, false);
}

void LayerSelector::mouseDown (const juce::MouseEvent& e)
{
    const int i = keyAt (e.position.x);
    if (i < 0)
        return;
    // Each click flips one flag on its own; all three may end up off.
    layers[(size_t) i] = ! layers[(size_t) i];
    repaint();
    if (onChange)
        onChange();
}
} // namespace px04ui
