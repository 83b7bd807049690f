/*
 * Draws analogue-style needle meters and section headings with JUCE graphics. vuMeter and
 * liftMeter each pair a needle-angle function with a tick table in a static Scale and pass it to
 * needleMeter. needleMeter paints the body, the glass, the scale, the VU label, the PEAK light,
 * the needle, the pivot cover and the reflections, in that order, so each layer covers the one
 * before it. Every angle is in radians clockwise from straight up, and polar, strokeArc and the
 * two angle functions all share that convention. The scale always spans -0.8 to +0.8, and colours
 * come from the file's constants or from the qm::col palette at draw time.
 */
#include "editor/NeedleMeters.h"

#include "ui/Fonts.h"
#include "ui/Key.h"
#include "ui/Palette.h"

#include <cmath>

namespace qm
{
namespace
{
// vuNeedleAngle(0) gives (1 - 0.1) / 1.3125 = 0.6857, and 1.6 * 0.6857 - 0.8 = 0.2971, which is
// this value. Keep the two in step if the law changes.
constexpr float sin08 = 0.7173560857772827f;      // sin 0.8, the half-sweep of the scale
constexpr float vuZeroAngle = 0.2971114218235016f; // where 0 VU sits
const juce::Colour bodyColour { 0xff0e0f11 };
const juce::Colour bandColour { 0xffc0392b };
const juce::Colour redInk { 0xffb03226 };
// The alpha byte here has no effect, because drawNeedle always replaces it with withAlpha.
const juce::Colour needleColour { 0x001c1a17 };
const juce::Colour coverColour { 0xff17181b };

struct Tick
{
    // This is in the scale's own units (VU or dB of lift). It is turned into an angle by the
    // Scale's angle function, so both scales share one drawing loop.
    float value;
    // Major ticks are 9 px long and 1.4 px wide. Minor ticks are 6 px long and 1 px wide.
    bool major;
    const char* number; // nullptr: no number at this tick
    bool red;
};

const Tick vuTicks[] = {
    { -20.0f, true, "20", false }, { -10.0f, true, "10", false }, { -7.0f, true, "7", false },
    { -5.0f, true, "5", false },   { -3.0f, true, "3", false },   { -2.0f, false, nullptr, false },
    { -1.0f, false, "1", false },  { 0.0f, true, "0", false },    { 1.0f, false, "+1", true },
    { 2.0f, false, "+2", true },   { 3.0f, true, "+3", true },
};

const Tick liftTicks[] = {
    { 0.0f, true, "0", false },    { 0.5f, false, nullptr, false }, { 1.0f, true, "+1", false },
    { 2.0f, false, "+2", false },  { 3.0f, true, "+3", false },     { 4.0f, false, nullptr, false },
    { 5.0f, true, "+5", false },   { 7.0f, false, "+7", false },    { 10.0f, true, "+10", false },
    { 15.0f, false, "+15", false }, { 20.0f, true, "+20", false },
};

struct Scale
{
    // Maps a value to a needle angle. It places both the ticks and the needle, so the printed
    // scale and the needle reading always agree.
    float (*angle) (float);
    const Tick* ticks;
    int numTicks;
    // Only the VU scale sets this: it splits the arc at vuZeroAngle into a thin cream part and a
    // thick red band.
    bool redBand;
};

// y is subtracted because screen y grows downwards: angle 0 points straight up and positive angles
// lean right.
juce::Point<float> polar (juce::Point<float> centre, float distance, float angle)
{
    return { centre.x + distance * std::sin (angle), centre.y - distance * std::cos (angle) };
}

void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float width)
{
    juce::Path arc;
    // JUCE also measures arc angles clockwise from 12 o'clock, so these angles match polar()
    // without any conversion.
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (width));
}

void drawScale (juce::Graphics& g, const Scale& scale, juce::Point<float> pivot, float r, float glassHeight)
{
    g.setColour (col::creamInk);
    if (scale.redBand)
    {
        strokeArc (g, pivot, r, -0.8f, vuZeroAngle, 1.2f);
        g.setColour (bandColour);
        // The band sits 2 px outside the thin arc and is 5 px wide, so it straddles the tick roots
        // from 0 VU to the end of the scale.
        strokeArc (g, pivot, r + 2.0f, vuZeroAngle, 0.8f, 5.0f);
    }
    else
    {
        strokeArc (g, pivot, r, -0.8f, 0.8f, 1.2f);
    }

    // The numbers scale with the glass height (0.11 of it). Each label is centred in a 28 x 14 box
    // 17 px beyond the arc.
    g.setFont (px04ui::sans (0.11f * glassHeight, 1, 0.0f));
    for (int i = 0; i < scale.numTicks; ++i)
    {
        const auto& t = scale.ticks[i];
        const float a = scale.angle (t.value);
        g.setColour (t.red ? redInk : col::creamInk);
        g.drawLine (juce::Line<float> (polar (pivot, r, a), polar (pivot, r + (t.major ? 9.0f : 6.0f), a)),
                    t.major ? 1.4f : 1.0f);
        if (t.number != nullptr)
        {
            const auto at = polar (pivot, r + 17.0f, a);
            g.drawText (t.number, juce::Rectangle<float> (28.0f, 14.0f).withCentre (at),
                        juce::Justification::centred, false);
        }
    }
}

void drawPeakLight (juce::Graphics& g, juce::Rectangle<float> glass, bool lit)
{
    // The LED centre is fixed at 16 px in from the glass's right edge and 14 px down. The caption
    // box ends at 22 px in, so its right-aligned text stops just left of the light.
    const juce::Point<float> c { glass.getRight() - 16.0f, glass.getY() + 14.0f };
    auto dot = [&] (float size) { return juce::Rectangle<float> (size, size).withCentre (c); };
    if (lit)
    {
        paintLitLed (g, c, 3.0f, col::led);
    }
    else
    {
        g.setColour (col::ledOff);
        g.fillEllipse (dot (6.0f));
    }
    g.setColour (col::creamInk.withAlpha ((juce::uint8) 0x99));
    g.setFont (px04ui::sans (8.625f, 0, 0.06f));
    g.drawText ("PEAK", juce::Rectangle<float> (glass.getRight() - 48.0f, glass.getY() + 8.0f, 26.0f, 12.0f),
                juce::Justification::centredRight, false);
}

void drawNeedle (juce::Graphics& g, juce::Point<float> pivot, float r, float angle, float opacity)
{
    // The needle runs from 0.45 r out to 12 px past the arc, so its inner part is left to the
    // cover ellipse drawn later.
    const juce::Line<float> needle (polar (pivot, 0.45f * r, angle), polar (pivot, r + 12.0f, angle));
    g.setColour (juce::Colours::black.withAlpha (0.16f * opacity));
    // The shadow is the same line moved 3 px right and down, and it fades with the needle's
    // opacity.
    g.drawLine (juce::Line<float> (needle.getStart() + juce::Point<float> (3.0f, 3.0f),
                                   needle.getEnd() + juce::Point<float> (3.0f, 3.0f)),
                1.6f);
    g.setColour (needleColour.withAlpha (juce::jlimit (0.0f, 1.0f, opacity)));
    g.drawLine (needle, 1.5f);
}

void needleMeter (juce::Graphics& g, juce::Rectangle<float> b, const Scale& scale, float value, bool peakLit,
                  float opacity)
{
    // The shadow's 10 px blur plus its 3 px drop stays inside the 14 px margin that Content::paint
    // adds when it tests whether a meter needs repainting.
    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x80), 10, { 0, 3 })
        .drawForRectangle (g, b.toNearestInt());

    g.setColour (bodyColour);
    g.fillRoundedRectangle (b, 9.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0f));
    g.drawRoundedRectangle (b.reduced (0.5f), 9.0f, 1.0f);

    const auto glass = b.reduced (6.0f);
    // A glass without area shows nothing of the scale, needle or reflections,
    // and would only feed zero sizes to the fonts below.
    if (glass.isEmpty())
        return;

    g.setGradientFill (juce::ColourGradient (col::cream, glass.getCentreX(), glass.getY() + 0.35f * glass.getHeight(),
                                             col::creamLo, glass.getX(), glass.getBottom(), true));
    g.fillRoundedRectangle (glass, 6.0f);

    // The clip to the glass lasts until the function returns, so the scale, needle, cover and
    // reflections never spill onto the body.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (glass.toNearestInt());

    const float gw = glass.getWidth(), gh = glass.getHeight();
    // The first term puts the arc's ends, at ±0.8 rad, 24 px inside each side of the glass, since
    // their horizontal reach is r·sin 0.8. For a 300 x 188 meter the glass is 288 x 176, so r =
    // min(120 / 0.7174, 193.6) = 167.3.
    const float r = std::min ((gw / 2.0f - 24.0f) / sin08, 1.1f * gh);
    // The pivot lies r below a point 0.3 of the way down the glass, so the top of the arc sits at
    // that height. For the example above, the pivot lands 220 px below the glass top, under its
    // bottom edge.
    const juce::Point<float> pivot { glass.getX() + gw / 2.0f, glass.getY() + 0.3f * gh + r };
    // A glass 48 px wide or less leaves no room for the arc: its radius would
    // come out negative and the scale and needle would be drawn mirrored.
    const bool hasScale = r > 0.0f;

    if (hasScale)
        drawScale (g, scale, pivot, r, gh);

    g.setColour (col::creamInk.withAlpha ((juce::uint8) 0xd9));
    g.setFont (px04ui::sans (0.14f * gh, 2, 0.05f));
    g.drawText ("VU", juce::Rectangle<float> (glass.getCentreX() - 30.0f, glass.getY() + gh / 2.0f, 60.0f, 20.0f),
                juce::Justification::centred, false);

    drawPeakLight (g, glass, peakLit);

    if (hasScale)
        drawNeedle (g, pivot, r, scale.angle (value), opacity);

    // The dark ellipse is centred just below the glass bottom and hides the needle's root and the
    // pivot.
    const auto cover = juce::Rectangle<float> (0.5f * gw, 0.4f * gh)
                           .withCentre ({ glass.getCentreX(), glass.getBottom() + 0.06f * gh });
    g.setColour (coverColour);
    g.fillEllipse (cover);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x14));
    g.drawEllipse (cover.reduced (0.5f), 1.0f);

    // A radial darkening, clear at the centre and 0x2e black at the top-left corner, vignettes the
    // glass.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 0), glass.getCentre(),
                                             juce::Colours::black.withAlpha ((juce::uint8) 0x2e), glass.getPosition(),
                                             true));
    g.fillRect (glass);
    const float sheen = std::max (0.0f, 0.45f * gh);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x2e), 0.0f, glass.getY(),
                                             juce::Colours::white.withAlpha ((juce::uint8) 0), 0.0f,
                                             glass.getY() + 0.45f * gh, false));
    g.fillRect (glass.withHeight (sheen));
}
} // namespace

float vuNeedleAngle (float valueVu)
{
    // Linear in amplitude: -20 VU gives 10^-1 - 0.1 = 0, so the angle is -0.8. +3 VU gives 1.4125
    // - 0.1 = 1.3125, so e = 1 and the angle is +0.8.
    const float e = (std::pow (10.0f, valueVu / 20.0f) - 0.1f) / 1.3125375509262085f;
    // e is capped at 1.04 above. Below -0.04 the needle rests at 1.6 · -0.04 - 0.8 = -0.864, so it
    // travels the same small distance past each end.
    if (e < -0.04f)
        return -0.864f;
    return 1.6f * std::min (e, 1.04f) - 0.8f;
}

float liftNeedleAngle (float liftDb)
{
    // Written as !(>= 0) so that NaN parks the needle at the left stop, as negative values do.
    if (! (liftDb >= 0.0f))
        return -0.8f;
    // With the square-root law, 5 dB gives sqrt(0.25) = 0.5, which is straight up, and 0.5 dB
    // gives about -0.55.
    return -0.8f + 1.6f * std::sqrt (std::min (liftDb, 20.0f) / 20.0f);
}

void vuMeter (juce::Graphics& g, juce::Rectangle<float> bounds, float valueVu, bool peakLit, float opacity)
{
    // The Scale is built once on first use. Its tick count comes from the array, so adding a tick
    // needs no other change.
    static const Scale scale { vuNeedleAngle, vuTicks, (int) std::size (vuTicks), true };
    needleMeter (g, bounds, scale, valueVu, peakLit, opacity);
}

void liftMeter (juce::Graphics& g, juce::Rectangle<float> bounds, float liftDb, bool peakLit, float opacity)
{
    static const Scale scale { liftNeedleAngle, liftTicks, (int) std::size (liftTicks), false };
    needleMeter (g, bounds, scale, liftDb, peakLit, opacity);
}

void bracket (juce::Graphics& g, juce::Rectangle<float> a, const juce::String& text, float alpha)
{
    const auto font = px04ui::sans (10.349999f, 0, 0.06f);
    // The gap is the text's width plus 8 px on each side. The rule stops at the gap's edges, so
    // the words sit in a break in the line.
    const float gap = juce::GlyphArrangement::getStringBounds (font, text).getWidth() + 16.0f;
    const float cx = a.getX() + a.getWidth() / 2.0f;
    const float y = a.getY() + 5.0f;
    const float left = a.getX() + 0.5f, right = a.getRight() - 0.5f;

    g.setColour (col::rule.withMultipliedAlpha (alpha));
    g.drawLine (left, y, cx - gap / 2.0f, y, 1.0f);
    g.drawLine (cx + gap / 2.0f, y, right, y, 1.0f);
    // The end ticks drop 6 px from the rule, so the heading reaches 11 px below area.getY().
    g.drawLine (left, y, left, y + 6.0f, 1.0f);
    g.drawLine (right, y, right, y + 6.0f, 1.0f);

    g.setColour (col::legend.withMultipliedAlpha (alpha));
    g.setFont (font);
    // The text box is as wide as the gap and 10 px high from the area's top, so the text straddles
    // the rule, which lies 5 px down.
    g.drawText (text, juce::Rectangle<float> (cx - gap / 2.0f, a.getY(), gap, 10.0f), juce::Justification::centred,
                false);
}
} // namespace qm
