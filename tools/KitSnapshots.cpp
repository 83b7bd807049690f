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

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>

namespace
{
struct Shooter
{
    juce::File folder;
    float scale = 2.0f;
    int written = 0;

    void save (const juce::Image& image, const juce::String& name)
    {
        const auto file = folder.getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        if (out.openedOk() && png.writeImageToStream (image, out))
            ++written;
        else
            std::fprintf (stderr, "could not write %s\n", file.getFullPathName().toRawUTF8());
    }

    // Paints onto the cabinet face of the palette in force.
    template <typename Painter>
    void shoot (int w, int h, const juce::String& name, Painter&& paint)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) w * scale), juce::roundToInt ((float) h * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        qm::cabinet (g, { 0.0f, 0.0f, (float) w, (float) h }, 0.0f);
        paint (g);
        save (image, name);
    }
};

// Owns a gain-mode parameter for the link glyph.
struct Owner : juce::AudioProcessor
{
    Owner()
    {
        addParameter (gainMode = new juce::AudioParameterChoice (juce::ParameterID { "gainMode", 1 }, "Gain Mode",
                                                                 juce::StringArray { "Off", "Link", "Auto" }, 2));
    }
    juce::AudioParameterChoice* gainMode;
    const juce::String getName() const override { return "snapshots"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

void shootAll (Shooter& s, const juce::String& suffix)
{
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
    s.shoot (100, 12 + 32 * (int) std::size (rows), "keys" + suffix, [&] (juce::Graphics& g)
    {
        float y = 8.0f;
        for (const auto& r : rows)
        {
            if (r.arrow != 0)
            {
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
        g.fillAll (qm::col::glass);
        qm::glow (g, "BOTTOM UP", { 0.0f, 0.0f, 200.0f, 60.0f }, px04ui::mono (22.0f, true), qm::col::warm,
                  juce::Justification::centred);
    });

    s.shoot (220, 220, "logo" + suffix, [] (juce::Graphics& g)
    {
        juce::SharedResourcePointer<qm::Logo> logo;
        const auto* d = qm::col::light && logo->onLight != nullptr ? logo->onLight.get() : logo->plain.get();
        if (d != nullptr)
            d->drawAt (g, 10.0f, 10.0f, 1.0f);
    });

    Owner owner;
    px04ui::LinkGlyph glyph (*owner.gainMode);
    glyph.setBounds (0, 0, 40, 30);
    s.shoot (150, 40, "link-glyph" + suffix, [&] (juce::Graphics& g)
    {
        for (int mode = 0; mode < 3; ++mode)
        {
            *owner.gainMode = mode;
            juce::Graphics::ScopedSaveState save (g);
            g.setOrigin (5 + 48 * mode, 5);
            glyph.paintEntireComponent (g, true);
        }
    });

    px04ui::HarmonicPrint print;
    print.setBounds (0, 0, 142, 14);
    s.shoot (152, 60, "harmonic-print" + suffix, [&] (juce::Graphics& g)
    {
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
    juce::SharedResourcePointer<px04ui::Fonts> fonts;

    Shooter s;
    s.folder = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "kit-snapshots");
    if (argc > 2)
        s.scale = juce::jlimit (1.0f, 8.0f, (float) juce::String (argv[2]).getDoubleValue());
    if (! s.folder.createDirectory())
    {
        std::fprintf (stderr, "cannot create %s\n", s.folder.getFullPathName().toRawUTF8());
        return 1;
    }

    qm::col::setLight (false);
    shootAll (s, "-dark");
    qm::col::setLight (true);
    shootAll (s, "-light");

    std::printf ("%d snapshots in %s\n", s.written, s.folder.getFullPathName().toRawUTF8());
    return s.written > 0 ? 0 : 1;
}
