// The panel artwork behind the controls: cabinet, captions, logo, logotype,
// footer, the two needle meters, the input ladder and the section brackets.
#include "editor/PluginEditor.h"

#include "diag/TracePaint.h"
#include "editor/NeedleMeters.h"
#include "ui/Cabinet.h"

namespace
{
const juce::Colour ladderBackground { 0xff0e0f11 };

// Measures the outlines of the glyphs, so the result is the ink actually drawn and not the font's
// line box. Empty text gives an empty rectangle.
juce::Rectangle<float> inkBounds (const juce::Font& font, const juce::String& text)
{
    if (text.isEmpty())
        return {};
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    juce::Path outlines;
    glyphs.createPath (outlines);
    return outlines.getBounds();
}

// Caption font heights: plain and emphasised.
constexpr float captionFontHeight = 13.57f;
constexpr float emphasisedCaptionFontHeight = 14.749999f;

// The 12-high box a knob's caption is centred in, above the knob's circle.
juce::Rectangle<float> captionBox (const juce::Component& knob)
{
    // The "dia" and "cy" properties come from placeKnob in layout(). A knob that has not been
    // placed falls back to a diameter of 50 and a centre line at y 292.
    const auto& props = knob.getProperties();
    const int dia = props.contains ("dia") ? (int) props["dia"] : 50;
    const int cy = props.contains ("cy") ? (int) props["cy"] : 292;
    const int kx = knob.getX() + knob.getWidth() / 2;
    // The top is cy - dia/2 - 22. For a placed knob (cy 80, dia 54) the box spans y 31 to 43,
    // which is above the knob's bounds starting at y 50.
    return { (float) (kx - 60), (float) cy - (float) dia / 2.0f - 22.0f, 120.0f, 12.0f };
}

void switchPalette (bool wantLight)
{
    // setLight is only called when the palette has to change. Every paint passes through here, so
    // a palette already in place is left alone.
    if (qm::col::light != wantLight)
        qm::col::setLight (wantLight);
}
} // namespace

void PX04AudioProcessorEditor::Content::paint (juce::Graphics& g)
{
    px04ui::TracePaint timing (px04ui::traceContentMs);
    auto& e = editor;

    // This must come before any read of qm::col below, so the cabinet, captions and meters all use
    // the same palette.
    switchPalette (e.upLayout);

    g.fillAll (qm::col::room);
    qm::cabinet (g, e.cabinetArea, 8.0f);

    // Sections are skipped when the repaint doesn't reach them: the timer's
    // small meter repaints would otherwise lay out every caption again.
    struct Caption { const juce::Component& knob; const char* text; bool emphasised; };
    const Caption captions[] = {
        { e.upKnobs[upThresholdKnob], "THRESHOLD", false },
        { e.upKnobs[upFloorKnob], "FLOOR", false },
        { e.upKnobs[upRangeKnob], "RANGE", false },
        { e.upKnobs[upMixKnob], "MIX", false },
        { e.upKnobs[upHpfKnob], "DET HPF", false },
        { e.upKnobs[upFocusKnob], "FOCUS", true },
        { e.topDownKnobs[inputKnob], "INPUT", false },
        { e.topDownKnobs[outputKnob], "OUTPUT", false },
    };
    // The text is centred on its box in a line as high as its font, taller
    // than the box: the captions reach as far as those lines do.
    juce::Rectangle<float> captionLines;
    // Each line is 120 wide and as tall as its font, centred on the 12-high box. A 13.57 px line
    // overhangs the box by about 0.8 px above and below.
    for (const auto& c : captions)
        captionLines = captionLines.getUnion (captionBox (c.knob).withSizeKeepingCentre (
            120.0f, c.emphasised ? emphasisedCaptionFontHeight : captionFontHeight));
    // The captions are drawn as a group: either every caption is redrawn or none is.
    if (g.clipRegionIntersects (captionLines.getSmallestIntegerContainer()))
        for (const auto& c : captions)
            drawKnobCaption (g, c.knob, c.text, c.emphasised);

    // The band from y 440 down holds the logo (top 453.875), the logotype (472.5) and the footer
    // (495).
    if (g.clipRegionIntersects ({ 0, 440, canvasWidth, canvasHeight - 440 }))
    {
        drawLogo (g);
        drawLogotype (g);
        drawFooter (g);
    }

    const bool compressorIn = e.compressorToggle.getToggleState();
    // The 14 px margin covers the meter's drop shadow as well as its body.
    const auto lift = e.liftWindow.expanded (14.0f).toNearestInt();
    if (g.clipRegionIntersects (lift))
        qm::liftMeter (g, e.liftWindow, e.liftShownDb, compressorIn && e.liftPeakTicks > 0,
                       compressorIn ? 1.0f : 0.5f);
    if (g.clipRegionIntersects (e.vuWindow.expanded (14.0f).toNearestInt()))
        qm::vuMeter (g, e.vuWindow, e.vuShown, e.vuPeakTicks > 0, 1.0f);
    if (g.clipRegionIntersects (e.inputStrip.expanded (5.0f).toNearestInt()))
        drawInputLadder (g);

    // The VU window has the same y and height as the lift window, so one row at y 420 serves the
    // LIFT, IN and OUTPUT captions.
    const float captionY = e.liftWindow.getBottom() + 6.0f;
    if (g.clipRegionIntersects (juce::Rectangle<float> (0.0f, captionY, (float) canvasWidth, 14.0f).toNearestInt()))
    {
        g.setFont (px04ui::sans (12.075f, 0, 0.06f));
        g.setColour (qm::col::label);
        g.drawText ("LIFT", juce::Rectangle<float> (e.liftWindow.getX(), captionY, e.liftWindow.getWidth(), 14.0f),
                    juce::Justification::centred, false);
        g.drawText ("IN", juce::Rectangle<float> (e.inputStrip.getCentreX() - 14.0f, captionY, 28.0f, 14.0f),
                    juce::Justification::centred, false);
        g.drawText ("OUTPUT", juce::Rectangle<float> (e.vuWindow.getX(), captionY, e.vuWindow.getWidth(), 14.0f),
                    juce::Justification::centred, false);
    }

    // Each area spans the keys placed under it by layout(). COMPRESSION runs from 30 to 202 (the
    // compressor toggle and LEARN), RATIO from 392 to 609 (four 52 px keys at a 55 px pitch), and
    // PRESET from 430 to 730 (previous key to next key).
    const std::pair<juce::Rectangle<float>, const char*> brackets[] = {
        { { 30.0f, 164.0f, 172.0f, 9.0f }, "COMPRESSION" },
        { { 216.0f, 164.0f, 162.0f, 9.0f }, "CHARACTER" },
        { { 392.0f, 164.0f, 217.0f, 9.0f }, "RATIO" },
        { { 620.0f, 164.0f, 110.0f, 9.0f }, "RELEASE" },
        { { 430.0f, 456.0f, 300.0f, 9.0f }, "PRESET" },
    };
    for (const auto& [area, caption] : brackets)
        if (g.clipRegionIntersects (area.withHeight (12.0f).toNearestInt()))
            qm::bracket (g, area, caption, 1.0f);
}

void PX04AudioProcessorEditor::Content::drawKnobCaption (juce::Graphics& g, const juce::Component& knob,
                                                         const juce::String& text, bool emphasised) const
{
    g.setFont (px04ui::sans (emphasised ? emphasisedCaptionFontHeight : captionFontHeight, 2, 0.04f));
    g.setColour (emphasised ? qm::col::ink : qm::col::label);
    // It draws into the same captionBox that paint() used for its clip test, so the box and that
    // test must change together.
    g.drawText (text, captionBox (knob), juce::Justification::centred, false);
}

void PX04AudioProcessorEditor::Content::drawLogo (juce::Graphics& g) const
{
    // One Logo instance is shared by everything holding the pointer. Without a plain drawable
    // nothing is drawn, and the light-palette variant is only used when it exists.
    juce::SharedResourcePointer<qm::Logo> holder;
    if (holder->plain == nullptr)
        return;
    const juce::Drawable& drawable =
        (qm::col::light && holder->onLight != nullptr) ? *holder->onLight : *holder->plain;

    const float box = 56.25f, left = 29.875f, top = 453.875f;
    const auto b = drawable.getDrawableBounds().transformedBy (drawable.getTransform());
    juce::AffineTransform fit;
    if (b.getWidth() > 0.0f && b.getHeight() > 0.0f)
    {
        // Scales uniformly to fit the 56.25 px square and centres the result. A 100 x 50 drawable
        // gets s = 0.5625 and becomes 56.25 x 28.1, moved 14.06 px down. A zero-sized drawable
        // keeps the identity transform.
        const float s = std::min (box / b.getWidth(), box / b.getHeight());
        fit = juce::AffineTransform::translation (-b.getX(), -b.getY())
                  .scaled (s)
                  .translated (left + (box - s * b.getWidth()) / 2.0f, top + (box - s * b.getHeight()) / 2.0f);
    }
    drawable.draw (g, 1.0f, fit);
}

void PX04AudioProcessorEditor::Content::drawLogotype (juce::Graphics& g) const
{
    const juce::String text ("KQ-5");
    const float h20 = inkBounds (px04ui::sans (20.0f, 2, 0.0f), text).getHeight();
    // A face without outlines has no ink to size by; there is nothing to draw.
    if (! (h20 > 0.0f))
        return;
    // Ink height grows in step with font height, so the ink comes out 344 / 20 = 17.2 px tall
    // whatever the face. If h20 is 14, the font is 24.6 px.
    const auto font = px04ui::sans (344.0f / h20, 2, 0.0f);
    const auto ink = inkBounds (font, text);
    if (! (ink.getWidth() > 0.0f))
        return;

    juce::GlyphArrangement glyphs;
    // The glyphs are shifted so that the top-left of their ink sits at the origin, and the
    // transform then places that corner exactly at (94, 472.5).
    glyphs.addLineOfText (font, text, -ink.getX(), -ink.getY());
    g.setColour (qm::col::ink);
    // Only narrows, never widens: text whose ink is wider than 186 px is squeezed horizontally,
    // and its height is left unchanged.
    const float s = std::min (186.0f / ink.getWidth(), 1.0f);
    glyphs.draw (g, juce::AffineTransform::scale (s, 1.0f).translated (94.0f, 472.5f));
}

void PX04AudioProcessorEditor::Content::drawFooter (juce::Graphics& g) const
{
    const auto font = px04ui::sans (10.349999f, 0, 0.06f);
    g.setFont (font);
    float x = 95.0f;
    const std::pair<const char*, juce::Colour> texts[] = {
        { "ZORV AUDIO", qm::col::label },
        { "MADE IN THE UK", qm::col::legend },
        // The version hosts are told (the project's version in CMakeLists.txt).
        { "V" JucePlugin_VersionString, qm::col::legend },
    };
    for (const auto& [text, colour] : texts)
    {
        const float w = juce::GlyphArrangement::getStringBounds (font, text).getWidth();
        g.setColour (colour);
        g.drawText (text, juce::Rectangle<float> (x, 495.0f, w + 4.0f, 14.0f), juce::Justification::centredLeft,
                    false);
        // Each item starts 12 px after the measured width of the one before. Each box is 4 px
        // wider than its text, so the last glyph is not clipped.
        x += w + 12.0f;
    }
}

std::pair<int, int> PX04AudioProcessorEditor::ladderSegments() const
{
    if (! display.audioPresent)
        return { 0, 0 };
    // Maps -48 dB to 0 and +3 dB to 1 over a 51 dB span, clamped at both ends. A -12 dB peak gives
    // 36 / 51 = 0.706, which is 8.5, rounded to 8 lit segments.
    const float f = juce::jlimit (0.0f, 1.0f, (inputPeakShownDb + 48.0f) / 51.0f);
    const float fh = juce::jlimit (0.0f, 1.0f, (inputPeakHoldDb + 48.0f) / 51.0f);
    // The first value is the number of lit segments from the bottom. The second is the held peak's
    // position, counted from 1.
    return { juce::roundToInt (12.0f * f), juce::roundToInt (12.0f * fh) };
}

void PX04AudioProcessorEditor::Content::drawInputLadder (juce::Graphics& g) const
{
    const auto s = editor.inputStrip;
    g.setColour (ladderBackground);
    g.fillRoundedRectangle (s.expanded (4.0f), 3.0f);

    const auto [lit, hold] = editor.ladderSegments();
    // Twelve segments with 2 px gaps between them: the 11 gaps take 22 px. A 168 px strip gives a
    // pitch of about 12.2 px.
    const float pitch = (s.getHeight() - 22.0f) / 12.0f;
    for (int i = 0; i < 12; ++i)
    {
        // Segment i is stacked upwards from the strip bottom past i earlier segments and i gaps,
        // so segment 11 ends exactly at the strip top.
        const juce::Rectangle<float> box (s.getX(), s.getBottom() - (float) (i + 1) * pitch - 2.0f * (float) i,
                                          s.getWidth(), pitch);
        // The top two segments (10 and 11) are the hot colour, and the rest are warm.
        const auto colour = i < 10 ? qm::col::warm : qm::col::hot;
        // The held peak lights one extra segment at hold - 1. A hold of 0 or 1 adds nothing, since
        // segment 0 would already be lit by any level that reaches it.
        const bool on = i < lit || (hold >= 2 && i == hold - 1);
        if (on)
        {
            g.setColour (colour.withAlpha ((juce::uint8) 0x2e));
            // A lit segment gets a faint halo 1.5 px larger before its solid fill. An unlit one is
            // only a dim fill.
            g.fillRoundedRectangle (box.expanded (1.5f), 2.0f);
            g.setColour (colour.withAlpha ((juce::uint8) 0xff));
        }
        else
        {
            g.setColour (colour.withAlpha ((juce::uint8) 0x1a));
        }
        g.fillRoundedRectangle (box, 1.0f);
    }
}
