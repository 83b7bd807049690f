// Writes PNG snapshots of the knob, the segment selectors, the history
// display and the look-and-feel's menus, tooltips and bubbles in their main
// states, for eyeballing changes. Runs headless.
//
//   kq_widget_snapshots [output folder] [scale]     (default: snapshots, 2)

#include "ui/Display.h"
#include "ui/Fonts.h"
#include "ui/Knob.h"
#include "ui/Look.h"
#include "ui/Palette.h"
#include "ui/SegmentSelectors.h"

#include "tools/SnapshotWriter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace
{
// The look draws the bubble's body only; its content doesn't matter here.
struct EmptyBubble : juce::BubbleComponent
{
    // Zero size and an empty paintContent leave only the look's bubble body; lookParts draws the
    // label itself.
    void getContentSize (int& w, int& h) override { w = h = 0; }
    void paintContent (juce::Graphics&, int, int) override {}
};

// background is read at every shot, so it follows the palette switched in main.
struct Shooter : SnapshotWriter
{
    // The panel behind the widget: the cabinet's face of the palette in force.
    juce::Colour background() const { return qm::col::faceBot; }

    void shoot (juce::Component& c, const juce::String& name, int margin = 6)
    {
        // The canvas is the component plus margin on every side: a 96 × 120 knob with the default
        // margin of 6 gives 108 × 132.
        paintAndSave (c.getWidth() + 2 * margin, c.getHeight() + 2 * margin, name, [&] (juce::Graphics& g)
        {
            g.fillAll (background());
            g.setOrigin (margin, margin);
            c.paintEntireComponent (g, true);
        });
    }

    template <typename Painter>
    void shootPainter (int w, int h, const juce::String& name, Painter&& paint)
    {
        paintAndSave (w, h, name, [&] (juce::Graphics& g)
        {
            g.fillAll (background());
            paint (g);
        });
    }
};

// Builds a synthetic mouse event on the main mouse source, with c as both event and originating
// component, pos as both position and mouse-down position, and a click count of 1. It drives hover
// states without a window.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, {},
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, pos, now, 1, false);
}

void knobs (Shooter& s, px04ui::Look& look, const juce::String& suffix)
{
    struct State { const char* name; double value; bool enabled; int dia; };
    const State states[] = {
        { "knob-min", -24.0, true, 0 },   { "knob-mid", 0.0, true, 0 }, { "knob-max", 24.0, true, 0 },
        { "knob-disabled", 6.0, false, 0 }, { "knob-dia54", -9.0, true, 54 },
    };
    for (const auto& st : states)
    {
        // A fresh knob per state starts it from its defaults, so no earlier state carries over;
        // the look is detached again once it has been shot.
        px04ui::Knob knob (true, "Input");
        knob.setLookAndFeel (&look);
        knob.setRange (-24.0, 24.0, 0.1);
        knob.setValue (st.value, juce::dontSendNotification);
        knob.setEnabled (st.enabled);
        if (st.dia > 0)
        {
            // The dia property sets a smaller knob: dia 54 gives an 86 × 83 bounds with a 20-high
            // text box underneath.
            knob.getProperties().set ("dia", st.dia);
            knob.setBounds (0, 0, 86, st.dia + 29);
            knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 86, 20);
        }
        else
        {
            knob.setBounds (0, 0, 96, 120);
        }
        s.shoot (knob, juce::String (st.name) + suffix);
        knob.setLookAndFeel (nullptr);
    }
}

void selectors (Shooter& s, const juce::String& suffix)
{
    juce::AudioParameterChoice colour (juce::ParameterID { "colour", 1 }, "Character",
                                       juce::StringArray { "Warm", "Neutral", "Bite" }, 0);
    for (int lit = 0; lit < 3; ++lit)
    {
        // convertTo0to1 turns choice index 0, 1 or 2 into its normalised value. The selector is
        // built after the value changes, so each shot shows one of the three choices selected.
        colour.setValueNotifyingHost (colour.convertTo0to1 ((float) lit));
        px04ui::ChoiceSelector row (colour, { "WARM", "NEUTRAL", "BITE" }, {});
        row.setBounds (0, 0, 162, 22);
        s.shoot (row, "character-lit" + juce::String (lit) + suffix);
    }

    colour.setValueNotifyingHost (colour.convertTo0to1 (1.0f));
    px04ui::ChoiceSelector row (colour, { "WARM", "NEUTRAL", "BITE" }, {});
    row.setBounds (0, 0, 162, 22);
    // The pointer is placed near the left end of the row while NEUTRAL is the selected choice.
    row.mouseMove (mouseAt (row, { 20.0f, 10.0f }));
    s.shoot (row, "character-hover" + suffix);
    // The exit happens below the 22-high row, so the dimmed shot shows no leftover hover.
    row.mouseExit (mouseAt (row, { 20.0f, 30.0f }));
    row.dimmed = true;
    s.shoot (row, "character-dimmed" + suffix);

    juce::AudioParameterChoice ratio (juce::ParameterID { "ratio", 1 }, "Ratio",
                                      juce::StringArray { "2:1", "4:1", "8:1", "20:1", "Slam" }, 4);
    // ratio starts at index 4, its last choice. The same selector is then shot at a tall and a low
    // size to show how it fits each.
    px04ui::ChoiceSelector ratios (ratio, { "2:1", "4:1", "8:1", "20:1", "SLAM" }, {});
    ratios.setBounds (0, 0, 260, 30);
    s.shoot (ratios, "ratio-tall" + suffix);
    ratios.setBounds (0, 0, 200, 14);
    s.shoot (ratios, "ratio-low" + suffix);

    px04ui::LayerSelector layers;
    layers.setBounds (0, 0, 120, 22);
    layers.layers = { true, false, true };
    s.shoot (layers, "layers" + suffix);
}

void displays (Shooter& s, const juce::String& suffix)
{
    px04ui::Display d;
    d.setBounds (0, 0, 520, 300);
    s.shoot (d, "display-waiting" + suffix);

    // A drum loop's worth of levels: hits every half second with lift between them.
    for (int i = 0; i < px04ui::Display::historySize; ++i)
    {
        // t = i / 60 repeats every 30 entries. hit = exp(-9 × phase) falls from 1 to about 0.011
        // just before the next hit, so input swings between -34 and -8 dB, output between -22 and
        // -8 dB, and gain reduction between 9 and 0 dB.
        const float t = (float) i / 60.0f;
        const float phase = std::fmod (t, 0.5f);
        const float hit = std::exp (-phase * 9.0f);
        d.inputHistory[(size_t) i] = -34.0f + 26.0f * hit;
        d.outputHistory[(size_t) i] = -22.0f + 14.0f * hit;
        d.grHistory[(size_t) i] = 9.0f * (1.0f - hit);
    }
    d.historyIndex = 0;
    d.audioPresent = true;
    s.shoot (d, "display-running" + suffix);

    // Each flag is reset right after its shot, so every snapshot differs from the running one by
    // just one state.
    d.thresholdHover = true;
    d.driveHover = true;
    s.shoot (d, "display-hover" + suffix);
    d.thresholdHover = false;
    d.driveHover = false;

    d.draggingDrive = true;
    d.dragInputDb = -4.5f;
    d.lastDragY = 120.0f;
    s.shoot (d, "display-drive-drag" + suffix);
    d.draggingDrive = false;

    d.compressorOn = false;
    s.shoot (d, "display-compressor-out" + suffix);
    d.compressorOn = true;

    d.bypassed = true;
    s.shoot (d, "display-bypassed" + suffix);
}

void lookParts (Shooter& s, px04ui::Look& look, const juce::String& suffix)
{
    // Height 4 × 26 + 9 + 10 = 123: four 26-high items, one 9-high separator and 5 of margin at
    // top and bottom.
    s.shootPainter (220, 4 * 26 + 9 + 10, "menu" + suffix, [&] (juce::Graphics& g)
    {
        look.drawPopupMenuBackground (g, 220, 4 * 26 + 9 + 10);
        struct Item { const char* text; bool active, highlighted, ticked; };
        const Item items[] = { { "Default", true, false, false }, { "Snare Body", true, true, false },
                               { "Vocal", true, false, true }, { "Drum Bus Parallel", false, false, false } };
        int y = 5;
        for (const auto& it : items)
        {
            look.drawPopupMenuItem (g, { 5, y, 210, 26 }, false, it.active, it.highlighted, it.ticked, false,
                                    it.text, {}, nullptr, nullptr);
            y += 26;
            // This is true only once, right after the first item, when y has just reached 31, so
            // the separator is drawn there.
            if (y == 5 + 26)
            {
                look.drawPopupMenuItem (g, { 5, y, 210, 9 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
                y += 9;
            }
        }
    });

    const juce::String tip = "Lifting starts below this level. Press LEARN and it's set for you.";
    // Only the width and height of the bounds are used; the canvas adds 6 on each side and the
    // origin moves in by 6.
    const auto tipBounds = look.getTooltipBounds (tip, { 10, 10 }, { 0, 0, 800, 600 });
    s.shootPainter (tipBounds.getWidth() + 12, tipBounds.getHeight() + 12, "tooltip" + suffix, [&] (juce::Graphics& g)
    {
        g.setOrigin (6, 6);
        look.drawTooltip (g, tip, tipBounds.getWidth(), tipBounds.getHeight());
    });

    s.shootPainter (110, 50, "bubble" + suffix, [&] (juce::Graphics& g)
    {
        EmptyBubble bubble;
        juce::Slider slider;
        g.setFont (look.getSliderPopupFont (slider));
        // The bubble body is 80 × 26 at (15, 8), ending at y = 34, and its tip aims at (55, 45)
        // below it. The text is drawn separately into the same rectangle because the bubble's own
        // content is empty.
        look.drawBubble (g, bubble, { 55.0f, 45.0f }, { 15.0f, 8.0f, 80.0f, 26.0f });
        g.setColour (px04ui::colours::text);
        g.drawText (juce::String::fromUTF8 ("\xe2\x88\x92" "3.5 dB"), juce::Rectangle<float> (15.0f, 8.0f, 80.0f, 26.0f),
                    juce::Justification::centred, false);
    });

    // One snapshot each of the toggle off and on, with the look attached only while it is painted.
    for (bool on : { false, true })
    {
        juce::ToggleButton toggle ("IN");
        toggle.setLookAndFeel (&look);
        toggle.setBounds (0, 0, 84, 22);
        toggle.setToggleState (on, juce::dontSendNotification);
        s.shoot (toggle, juce::String ("toggle-") + (on ? "on" : "off") + suffix);
        toggle.setLookAndFeel (nullptr);
    }
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::SharedResourcePointer<px04ui::Fonts> fonts;

    Shooter s;
    // This tool lets the scale go down to 0.5, where the kit tool stops at 1.
    if (! s.open (argc, argv, "snapshots", 0.5f))
        return 1;

    {
        // The look lives in an inner block, so it is destroyed before the summary is printed and
        // before the fonts and the JUCE initialiser go.
        px04ui::Look look;
        for (bool light : { false, true })
        {
            qm::col::setLight (light);
            const juce::String suffix = light ? "-light" : "-dark";
            knobs (s, look, suffix);
            selectors (s, suffix);
            displays (s, suffix);
            lookParts (s, look, suffix);
        }
        // Leaves the palette dark again after the light pass.
        qm::col::setLight (false);
    }

    return s.finish();
}
