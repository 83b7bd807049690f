// Writes PNG snapshots of the drawing kit (keys, glow, cabinet, logo) and the
// link glyph and harmonic print in their main states, on the dark and the
// light palette, for eyeballing changes. Runs headless.
//
//   kq_kit_snapshots [output folder] [scale]     (default: kit-snapshots, 2)

#include "ui/Cabinet.h"
#include "ui/Fonts.h"
#include "ui/Glow.h"
#include "ui/HarmonicPrint.h"
#include "ui/Key.h"
#include "ui/LinkGlyph.h"
#include "ui/Logo.h"
#include "ui/Palette.h"

#include "tests/support/GainModeOwner.h"
#include "tools/SnapshotWriter.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// Each snapshot in this file goes through shoot, so each one gets the cabinet painted under it
// first.
struct Shooter : SnapshotWriter
{
    // Paints onto the cabinet face of the palette in force.
    template <typename Painter>
    void shoot (int w, int h, const juce::String& name, Painter&& paint)
    {
        paintAndSave (w, h, name, [&] (juce::Graphics& g)
        {
            // The scale transform is already applied by paintAndSave, so the cabinet rectangle is
            // in unscaled units and covers the whole canvas.
            qm::cabinet (g, { 0.0f, 0.0f, (float) w, (float) h }, 0.0f);
            paint (g);
        });
    }
};

void shootAll (Shooter& s, const juce::String& suffix)
{
    // A row with a nonzero arrow is drawn as a pair of arrow keys instead of one captioned key.
    struct KeyRow { const char* name; const char* text; bool hl, down, enabled, led, lit; int arrow; };
    const KeyRow rows[] = {
        { "normal", "LEARN", false, false, true, true, false, 0 },
        { "lit", "LEARN", false, false, true, true, true, 0 },
        { "hover", "FAST", true, false, true, true, true, 0 },
        { "pressed", "AUTO", true, true, true, true, true, 0 },
        { "disabled", "2:1", false, false, false, true, true, 0 },
        { "caption", "PREV", false, false, true, false, false, 0 },
        { "arrows", "", false, false, true, false, false, -1 },
    };
    // With seven rows the canvas is 12 + 32 × 7 = 236 high: rows start at y = 8 and step by 32, so
    // the last 24-high key ends at 224.
    s.shoot (100, 12 + 32 * (int) std::size (rows), "keys" + suffix, [&] (juce::Graphics& g)
    {
        float y = 8.0f;
        for (const auto& r : rows)
        {
            if (r.arrow != 0)
            {
                // The arrow row draws two half-width keys, passing -1 and then 1 as the arrow
                // argument, with no caption.
                qm::Key::paintKey (g, { 10.0f, y, 38.0f, 24.0f }, {}, false, false, true, false, false, -1, 9.5f, qm::col::led);
                qm::Key::paintKey (g, { 52.0f, y, 38.0f, 24.0f }, {}, false, false, true, false, false, 1, 9.5f, qm::col::led);
            }
            else
            {
                qm::Key::paintKey (g, { 10.0f, y, 80.0f, 24.0f }, r.text, r.hl, r.down, r.enabled, r.led, r.lit, 0, 9.5f, qm::col::led);
            }
            y += 32.0f;
        }
    });

    s.shoot (200, 60, "glow" + suffix, [] (juce::Graphics& g)
    {
        // The glass fill goes over the cabinet so the glow is seen on the surface it is drawn on.
        g.fillAll (qm::col::glass);
        qm::glow (g, "BOTTOM UP", { 0.0f, 0.0f, 200.0f, 60.0f }, px04ui::mono (22.0f, true), qm::col::warm,
                  juce::Justification::centred);
    });

    s.shoot (220, 220, "logo" + suffix, [] (juce::Graphics& g)
    {
        juce::SharedResourcePointer<qm::Logo> logo;
        // On the light palette the onLight drawable is used when the logo has one, otherwise
        // plain. If the chosen drawable is null, only the cabinet is saved.
        const auto* d = qm::col::light && logo->onLight != nullptr ? logo->onLight.get() : logo->plain.get();
        if (d != nullptr)
            d->drawAt (g, 10.0f, 10.0f, 1.0f);
    });

    // owner is declared before glyph, so the gain mode the glyph reads outlives it. The lambda
    // sets modes 0 to 2 and paints the glyph at x = 5, 53 and 101; the last one ends at 141,
    // inside the 150 width.
    GainModeOwner owner;
    px04ui::LinkGlyph glyph (*owner.gainMode);
    glyph.setBounds (0, 0, 40, 30);
    s.shoot (150, 40, "link-glyph" + suffix, [&] (juce::Graphics& g)
    {
        for (int mode = 0; mode < 3; ++mode)
        {
            *owner.gainMode = mode;
            // setOrigin is relative to the current origin, so without the save state the offsets
            // would add up from one pass to the next.
            juce::Graphics::ScopedSaveState save (g);
            g.setOrigin (5 + 48 * mode, 5);
            glyph.paintEntireComponent (g, true);
        }
    });

    px04ui::HarmonicPrint print;
    print.setBounds (0, 0, 142, 14);
    s.shoot (152, 60, "harmonic-print" + suffix, [&] (juce::Graphics& g)
    {
        // Three strips 14 high at y = 4, 22 and 40; the last ends at 54, inside the 60 height.
        const float levels[] = { -120.0f, -37.5f, -10.0f };
        for (int i = 0; i < 3; ++i)
        {
            print.levelDb = levels[i];
            juce::Graphics::ScopedSaveState save (g);
            g.setOrigin (5, 4 + 18 * i);
            print.paintEntireComponent (g, true);
        }
    });
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // The fonts stay shared and loaded for as long as this pointer lives, which covers all
    // painting.
    juce::SharedResourcePointer<px04ui::Fonts> fonts;

    Shooter s;
    if (! s.open (argc, argv, "kit-snapshots", 1.0f))
        return 1;

    // The palette is global state, so each shootAll pass paints with whichever palette was set
    // last; the suffix keeps the file names apart.
    qm::col::setLight (false);
    shootAll (s, "-dark");
    qm::col::setLight (true);
    shootAll (s, "-light");

    return s.finish();
}
