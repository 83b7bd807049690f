/*
 * Draws the compressor's level history as a graph and turns mouse gestures on it into parameter
 * changes. paint sizes a Plot from the component, records it in plotArea, and runs the draw steps
 * in order. Each step maps dB to height through levelFraction or reductionFraction and turns a
 * ring into a path through historyCurve and smoothCurve. The mouse handlers hit-test against
 * plotArea and read hover and drag flags that paint also reads. mouseDown opens a change gesture
 * on the threshold or input parameter, mouseDrag sets values, mouseUp closes it through endDrag,
 * and a double-click resets a parameter in a gesture of its own.
 */
#include "ui/Display.h"

#include "diag/TracePaint.h"
#include "ui/Fonts.h"
#include "ui/Glow.h"
#include "ui/PaintHelpers.h"
#include "ui/Palette.h"

#include <algorithm>
#include <cmath>

namespace px04ui
{
namespace
{
constexpr float plotX = 40.0f, plotY = 10.0f;

// A smooth curve through the points: quadratic segments through the
// midpoints, with each point as the control, ending straight on the last one.
template <typename PointAt>
juce::Path smoothCurve (int n, PointAt pointAt)
{
    juce::Path p;
    // With fewer than two points there is no segment, so an empty path comes back.
    if (n < 2)
        return p;
    auto prev = pointAt (0);
    p.startNewSubPath (prev);
    for (int k = 1; k < n; ++k)
    {
        const auto next = pointAt (k);
        // Each segment ends at the midpoint of two neighbours, with the earlier point as its
        // control, so the curve bends near the inner points rather than through them; the first
        // segment's control is its own start, so it is straight.
        p.quadraticTo (prev, (prev + next) * 0.5f);
        prev = next;
    }
    // Covers the last half-gap, from the final midpoint to the final point.
    p.lineTo (prev);
    return p;
}

float ringMax (const std::array<float, Display::historySize>& ring)
{
    // The ring always holds historySize (360) values, so the maximum is never taken from an empty
    // range.
    return *std::max_element (ring.begin(), ring.end());
}
} // namespace

Display::Display()
{
    // -120 dB lies below the -41.5 dB cut-off of the input and output layers, so both stay hidden
    // until real levels arrive; grHistory stays zero, which gives the reduction layer no opacity.
    inputHistory.fill (-120.0f);
    outputHistory.fill (-120.0f);
}

Display::~Display() = default;

float Display::levelFraction (float db)
{
    // Anything under the -42 dB floor sits on the bottom edge; above it 48 dB span the height, and
    // anything over +6 dB sits on the top. Example: -20 dB gives (6 + 20) / 48 ≈ 0.54, and +10 dB
    // gives 0.
    if (db < -42.0f)
        return 1.0f;
    return (6.0f - juce::jmin (db, 6.0f)) / 48.0f;
}

float Display::reductionFraction (float db)
{
    // Negative reduction counts as none. Example: 6 dB gives 0.25.
    if (db < 0.0f)
        return 0.0f;
    return juce::jmin (db, 24.0f) / 24.0f;
}

// The plot's place in the component, and where a sample of the history lands in it.
struct Display::Plot
{
    // Example: a 600 x 200 component gives width 550, height 170, right 590 and bottom 180,
    // leaving 10 px to the right and 20 px below for the time labels.
    Plot (float w, float h) : width (w - 50.0f), height (h - 30.0f), right (plotX + width), bottom (plotY + height) {}

    // y of a fraction of the plot's height from its top; x of the i-th oldest history sample.
    float y (float fraction) const { return plotY + fraction * height; }
    // Sample 0 lands on plotX and sample 359 on right; with a width of 550 each step is about 1.53
    // px.
    float x (int i) const { return plotX + (float) i * width / (float) (historySize - 1); }

    const float width, height, right, bottom;
};

void Display::paint (juce::Graphics& g)
{
    const TracePaint probe (traceDisplayMs);
    const Plot plot ((float) getWidth(), (float) getHeight());
    // Kept for the mouse handlers, which hit-test against the geometry last drawn rather than the
    // current size.
    plotArea = { plotX, plotY, plot.width, plot.height };

    // Drawn in this order so the grid lies under everything, reduction covers the threshold line,
    // and the pills sit on top.
    drawLevelGrid (g, plot);
    drawTimeLabels (g, plot);
    drawInputLayer (g, plot);
    drawOutputLayer (g, plot);
    drawThresholdLine (g, plot);
    drawReductionLayer (g, plot);
    drawDrivePill (g, plot);
    drawStatusPill (g, plot);
}

// Oldest sample at the left edge, newest at the right.
juce::Path Display::historyCurve (const std::array<float, historySize>& ring, const Plot& plot,
                                  float (*fraction) (float)) const
{
    return smoothCurve (historySize, [&] (int i) {
        // historyIndex is the oldest slot, so i counts on from it and wraps. Example: with
        // historyIndex 100, ring[100] is at the left edge, ring[0] at i = 260, and ring[99], the
        // newest, at the right edge.
        return juce::Point<float> (plot.x (i), plot.y (fraction (ring[(size_t) ((historyIndex + i) % historySize)])));
    });
}

// A label that would collide with the threshold tag is left out.
void Display::drawLevelGrid (juce::Graphics& g, const Plot& plot) const
{
    using namespace juce;
    // These levels fall at fractions 0.125, 0.375, 0.625 and 0.875 of the height.
    for (int level : { 0, -12, -24, -36 })
    {
        const float y = plot.y (levelFraction ((float) level));
        g.setColour (Colours::white.withAlpha ((uint8) (level == 0 ? 0x12 : 0x09)));
        g.fillRect (Rectangle<float> (plotX, y, plot.width, 1.0f));
        // The gap must be more than 4 dB: with the threshold at -20 dB, the -24 label (exactly 4
        // dB away) is left out and the -12 label kept.
        if (std::abs ((float) level - thresholdDb) > 4.0f)
        {
            g.setFont (mono (10.5f, false));
            g.setColour (qm::col::legend);
            g.drawText (withMinusSigns (String (level)), Rectangle<float> (4.0f, y - 7.0f, 30.0f, 14.0f),
                        Justification::centredRight, false);
        }
    }
}

void Display::drawTimeLabels (juce::Graphics& g, const Plot& plot) const
{
    using namespace juce;
    g.setFont (mono (10.0f, false));
    g.setColour (qm::col::legend);
    // Each sixth of the width is one second of history, so label j is centred j sixths left of the
    // right edge; the edges themselves get no label.
    for (int j = 1; j <= 5; ++j)
        g.drawText (withMinusSigns ("-" + String (j) + "s"),
                    Rectangle<float> (plot.right - (float) j * plot.width / 6.0f - 20.0f, plot.bottom + 4.0f, 40.0f, 14.0f),
                    Justification::centred, false);
}

// A faint area under the input curve.
void Display::drawInputLayer (juce::Graphics& g, const Plot& plot) const
{
    using namespace juce;
    // A ring that never rises above -41.5 dB would only trace the bottom edge, so nothing is
    // drawn.
    if (showInput && ringMax (inputHistory) > -41.5f)
    {
        const auto curve = historyCurve (inputHistory, plot, levelFraction);
        Path area (curve);
        // Closing the path through the bottom corners makes the fill cover the space under the
        // curve.
        area.lineTo (plot.right, plot.bottom);
        area.lineTo (plotX, plot.bottom);
        area.closeSubPath();
        g.setGradientFill (ColourGradient (qm::col::vfd.withAlpha ((uint8) 0x1f), 0.0f, plotY,
                                           qm::col::vfd.withAlpha ((uint8) 0), 0.0f, plot.bottom, false));
        g.fillPath (area);
        g.setColour (qm::col::vfd.withAlpha ((uint8) 0x40));
        g.strokePath (curve, PathStrokeType (1.0f, PathStrokeType::mitered, PathStrokeType::butt));
    }
}

// A glowing line.
void Display::drawOutputLayer (juce::Graphics& g, const Plot& plot) const
{
    using namespace juce;
    if (showOutput && ringMax (outputHistory) > -41.5f)
    {
        const auto curve = historyCurve (outputHistory, plot, levelFraction);
        // A wide faint stroke under a thin bright one makes the glow.
        g.setColour (qm::col::vfd.withAlpha ((uint8) 0x2e));
        g.strokePath (curve, PathStrokeType (4.0f, PathStrokeType::curved, PathStrokeType::rounded));
        g.setColour (qm::col::vfd.withAlpha ((uint8) 0xe6));
        g.strokePath (curve, PathStrokeType (1.3f, PathStrokeType::mitered, PathStrokeType::butt));
    }
}

// The dashed line with its value tag, faint while the compressor is out.
void Display::drawThresholdLine (juce::Graphics& g, const Plot& plot) const
{
    using namespace juce;
    const float ly = plot.y (levelFraction (thresholdDb));
    // Example: with the compressor in and no hover, the tag gets 0xbf and the dashed line
    // round(191 × 0.7) = 134.
    const int strength = ! compressorOn ? 0x40 : (thresholdHover || draggingThreshold) ? 0xff : 0xbf;
    g.setColour (qm::col::warm.withAlpha ((uint8) jmin (255, roundToInt ((float) strength * 0.7f))));
    const float dashes[] = { 3.0f, 4.0f };
    g.drawDashedLine (Line<float> (plotX, ly, plot.right, ly), dashes, 2, 1.0f);

    const auto tag = Rectangle<float> (3.0f, ly - 8.0f, 34.0f, 16.0f);
    g.setColour (qm::col::warm.withAlpha ((uint8) strength));
    g.fillRoundedRectangle (tag, 2.0f);
    g.setColour (qm::col::glass);
    g.setFont (mono (10.5f, true));
    // The int cast truncates toward zero, so -20.5 dB shows as -20.
    g.drawText (withMinusSigns (String ((int) thresholdDb)), tag, Justification::centred, false);
}

// Hangs from the top edge; fades in over the first half decibel of reduction.
void Display::drawReductionLayer (juce::Graphics& g, const Plot& plot) const
{
    using namespace juce;
    if (! showGr || ! compressorOn)
        return;
    const float maxGr = ringMax (grHistory);
    // Example: a peak of 0.3 dB gives opacity 0.5, 0.55 dB or more gives 1, and 0.05 dB or less
    // hides the layer.
    const float opacity = jlimit (0.0f, 1.0f, (maxGr - 0.05f) * 2.0f);
    if (opacity > 0.0f)
    {
        // One layer fades the fill and both strokes together, so their overlaps do not add up.
        g.beginTransparencyLayer (opacity);
        const auto curve = historyCurve (grHistory, plot, reductionFraction);
        Path area (curve);
        // Closing the path through the top corners makes the area hang from the top edge.
        area.lineTo (plot.right, plotY);
        area.lineTo (plotX, plotY);
        area.closeSubPath();
        g.setGradientFill (ColourGradient (qm::col::hot.withAlpha ((uint8) 0x2e), 0.0f, plotY,
                                           qm::col::hot.withAlpha ((uint8) 0x05), 0.0f, plotY + 0.4f * plot.height, false));
        g.fillPath (area);
        g.setColour (qm::col::hot.withAlpha ((uint8) 0x2e));
        g.strokePath (curve, PathStrokeType (5.0f, PathStrokeType::curved, PathStrokeType::rounded));
        g.setColour (qm::col::hot);
        g.strokePath (curve, PathStrokeType (1.6f, PathStrokeType::curved, PathStrokeType::rounded));
        g.endTransparencyLayer();
    }
}

// The input's value while dragging, a hint while hovering.
void Display::drawDrivePill (juce::Graphics& g, const Plot& plot) const
{
    using namespace juce;
    if (! draggingDrive && ! driveHover)
        return;
    String text;
    Font font = sans (12.39f, 2, 0.04f);
    float top;
    Colour textColour;
    if (draggingDrive)
    {
        // Positive values get an explicit plus sign; the value shows one decimal.
        text = "INPUT  " + String (dragInputDb > 0.0f ? "+" : "") + String (dragInputDb, 1) + " dB";
        // The pill sits 30 px above the mouse; if that would rise above the plot it is pinned to
        // plotY, otherwise it is kept at least 22 px above the bottom so the 20 px pill stays
        // inside. Example: a mouse at y 25 puts it at 10.
        top = (lastDragY - 30.0f < plotY) ? plotY : jmin (plot.bottom - 22.0f, lastDragY - 30.0f);
        textColour = qm::col::vfd;
    }
    else
    {
        text = "DRAG TO DRIVE INPUT";
        font = sans (10.62f, 2, 0.04f);
        top = 14.0f;
        textColour = qm::col::label;
    }
    const float tw = GlyphArrangement::getStringBounds (font, text).getWidth();
    // The width follows the measured text, with 11 px of padding on each side.
    const auto pill = Rectangle<float> (48.0f, top, std::ceil (tw) + 22.0f, 20.0f);
    g.setColour (qm::col::glass2.withAlpha ((uint8) 0xf0));
    g.fillRoundedRectangle (pill, 4.0f);
    g.setColour (qm::col::edge);
    g.drawRoundedRectangle (pill, 4.0f, 1.0f);
    g.setColour (textColour);
    g.setFont (font);
    g.drawText (withMinusSigns (text), pill, Justification::centred, false);
}

// Why the graph may be quiet.
void Display::drawStatusPill (juce::Graphics& g, const Plot& plot) const
{
    using namespace juce;
    String status;
    // Bypass outranks missing audio, which outranks a compressor that is out; when none of them
    // holds, no pill is drawn.
    if (bypassed)
        status = "BYPASSED";
    else if (! audioPresent)
        status = "WAITING FOR AUDIO";
    else if (! compressorOn)
        status = String::fromUTF8 ("COMPRESSOR OUT  \xc2\xb7  WEIGHT STILL SHAPING");
    if (status.isEmpty())
        return;
    const auto font = sans (12.39f, 2, 0.04f);
    const float pillWidth = std::ceil (GlyphArrangement::getStringBounds (font, status).getWidth()) + 32.0f;
    // Centred in the plot, whatever the width of the text.
    const auto pill = Rectangle<float> (plotX + plot.width / 2.0f - pillWidth / 2.0f, plotY + plot.height / 2.0f - 13.0f,
                                        pillWidth, 26.0f);
    g.setColour (qm::col::glass2.withAlpha ((uint8) 0xf0));
    g.fillRoundedRectangle (pill, 4.0f);
    qm::glow (g, status, pill, font, qm::col::vfd.withAlpha ((uint8) 0xd9), Justification::centred);
}

//==============================================================================
// Mouse zones are those of the last paint. Before it the plot is empty and
// nothing can be hit (otherwise a press at the top-left corner would grab a
// threshold line that was never drawn).

bool Display::inThresholdZone (juce::Point<float> p) const
{
    // The null check on thresholdParam also covers mouseDown, which dereferences it only after
    // this returns true.
    if (plotArea.isEmpty() || thresholdParam == nullptr || ! compressorOn)
        return false;
    const float ly = plotArea.getY() + levelFraction (thresholdDb) * plotArea.getHeight();
    // Example: with plotArea at x 40 the zone begins at x -4, so it takes in the threshold tag
    // drawn at x 3; vertically it spans the line ±9 px.
    return std::abs (p.y - ly) <= 9.0f
        && p.x >= plotArea.getX() - 44.0f && p.x <= plotArea.getRight();
}

bool Display::inPlotZone (juce::Point<float> p) const
{
    if (plotArea.isEmpty())
        return false;
    // Half-open on the right and bottom, matching the plot's extent.
    return p.x >= plotArea.getX() && p.x < plotArea.getRight()
        && p.y >= plotArea.getY() && p.y < plotArea.getBottom();
}

void Display::mouseMove (const juce::MouseEvent& e)
{
    const bool overLine = inThresholdZone (e.position);
    const bool overPlot = inPlotZone (e.position);
    // The cursor is set on every move, but a repaint follows only when a hover flag flips.
    const bool changed = overLine != thresholdHover || overPlot != driveHover;
    thresholdHover = overLine;
    driveHover = overPlot;
    setMouseCursor (overLine || overPlot ? juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor) : juce::MouseCursor());
    if (changed)
        repaint();
}

void Display::mouseExit (const juce::MouseEvent&)
{
    // The threshold highlight stays until the next move over the display.
    driveHover = false;
    repaint();
}

void Display::mouseDown (const juce::MouseEvent& e)
{
    // The threshold is tested first because its line lies inside the plot; a press on it must not
    // start a drive drag.
    if (inThresholdZone (e.position))
    {
        draggingThreshold = true;
        thresholdParam->beginChangeGesture();
    }
    else if (inputParam != nullptr && inPlotZone (e.position))
    {
        draggingDrive = true;
        // The drag starts from the parameter's present value in its own units, so it moves
        // relative to where the input already is.
        dragInputDb = inputParam->convertFrom0to1 (inputParam->getValue());
        lastDragY = e.position.y;
        inputParam->beginChangeGesture();
        repaint();
    }
}

void Display::mouseDrag (const juce::MouseEvent& e)
{
    // Clamped to at least 1 so the divisions below never divide by zero.
    const float ph = juce::jmax (plotArea.getHeight(), 1.0f);
    if (draggingThreshold)
    {
        // Absolute: the line follows the mouse, in half-decibel steps.
        float v = 6.0f - (e.position.y - plotArea.getY()) / ph * 48.0f;
        // Inverts levelFraction, then snaps to half decibels. Example: plot top 10 and height 170
        // with the mouse at y 95 gives 6 - 85/170 × 48 = -18 dB; -18.3 would snap to -18.5.
        v = std::round (2.0f * v) / 2.0f;
        v = juce::jlimit (-30.0f, 0.0f, v);
        thresholdParam->setValueNotifyingHost (thresholdParam->convertTo0to1 (v));
        repaint();
    }
    else if (draggingDrive)
    {
        // Relative: the full plot height is 48 dB, a quarter of that with Shift.
        const float k = e.mods.isShiftDown() ? 0.25f : 1.0f;
        // Example: moving up 17 px on a 170 px plot adds 17 × 48 / 170 = 4.8 dB, or 1.2 dB with
        // Shift.
        const float v = juce::jlimit (-24.0f, 24.0f, dragInputDb + (lastDragY - e.position.y) * 48.0f / ph * k);
        dragInputDb = v;
        // The anchor moves every step, so after hitting a limit a reverse movement changes the
        // value at once instead of first winding back the overshoot.
        lastDragY = e.position.y;
        inputParam->setValueNotifyingHost (inputParam->convertTo0to1 (v));
        repaint();
    }
}

void Display::mouseUp (const juce::MouseEvent&)
{
    endDrag();
}

void Display::endDrag()
{
    // At most one drag is open, since mouseDown opens one or neither.
    if (draggingThreshold)
    {
        draggingThreshold = false;
        thresholdParam->endChangeGesture();
        repaint();
    }
    else if (draggingDrive)
    {
        draggingDrive = false;
        inputParam->endChangeGesture();
        repaint();
    }
}

void Display::mouseDoubleClick (const juce::MouseEvent& e)
{
    juce::RangedAudioParameter* target = nullptr;
    // Same priority as mouseDown: the threshold line before the plot.
    if (inThresholdZone (e.position))
        target = thresholdParam;
    else if (inputParam != nullptr && inPlotZone (e.position))
        target = inputParam;
    if (target == nullptr)
        return;
    // Should the double-click come while the drag its second press opened is
    // still open, that drag ends first: gestures on a parameter never nest.
    endDrag();
    target->beginChangeGesture();
    // getDefaultValue is normalised to 0..1, the range setValueNotifyingHost expects.
    target->setValueNotifyingHost (target->getDefaultValue());
    target->endChangeGesture();
}
} // namespace px04ui
