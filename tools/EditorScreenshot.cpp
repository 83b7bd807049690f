// Writes PNG pictures of the editor: at rest, and with meters moving on a
// synthetic drum-like signal run through the processor.
//
//   editor_screenshot <output-directory> [width]
#include "editor/PluginEditor.h"
#include "tests/support/EditorProbe.h"
#include "tests/support/WarmFonts.h"

#include <cmath>
#include <cstdio>

namespace
{
using kqtest::EditorProbe;

// The file is deleted first so that the stream writes a fresh PNG rather than adding to an old
// one. The result is false if the file would not open or the encoding failed.
bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

// Decaying noise hits on a quiet room tone: something the lift has work on.
void fillBlock (juce::AudioBuffer<float>& buffer, juce::Random& random, juce::int64& position, double sampleRate)
{
    // Half a second per hit, which is 24000 samples at 48 kHz. Within each hit the envelope
    // 0.7·e^(−9t) falls to about 0.008 by t = 0.5, above a constant floor of 0.003. position
    // carries over between blocks, so the hits continue across them.
    const auto hitLength = (juce::int64) (sampleRate * 0.5);
    for (int i = 0; i < buffer.getNumSamples(); ++i, ++position)
    {
        const float t = (float) (position % hitLength) / (float) sampleRate;
        const float hit = 0.7f * std::exp (-t * 9.0f);
        // One uniform noise value in −1 to 1 per frame, written to every channel.
        const float sample = (random.nextFloat() * 2.0f - 1.0f) * (hit + 0.003f);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample (ch, i, sample);
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <output-directory> [width]\n", argv[0]);
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::File outDir = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    outDir.createDirectory();
    // The width is kept between 570 and 1520, with 760 as the default; the height keeps the
    // 760:540 shape, so 1520 gives 1080.
    const int width = argc > 2 ? juce::jlimit (570, 1520, std::atoi (argv[2])) : 760;

    auto processor = std::make_unique<PX04AudioProcessor>();
    // The processor's typeface warm-up is awaited before the editor is made and painted.
    waitForWarmFonts();

    std::unique_ptr<PX04AudioProcessorEditor> editor (
        static_cast<PX04AudioProcessorEditor*> (processor->createEditor()));
    editor->setSize (width, juce::roundToInt (width * 540.0 / 760.0));
    EditorProbe::reveal (*editor);

    bool ok = writePng (editor->createComponentSnapshot (editor->getLocalBounds()), outDir.getChildFile ("editor-default.png"));

    // About one tick's worth of audio per timer tick, 48 kHz, stereo.
    const double sampleRate = 48000.0;
    // 768 samples at 48 kHz is 16 ms per tick; 75 ticks make 1.2 s of signal, 2.4 hits.
    const int blockSize = 768;
    processor->prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (42);
    juce::int64 position = 0;
    for (int tick = 0; tick < 75; ++tick)
    {
        fillBlock (buffer, random, position, sampleRate);
        processor->processBlock (buffer, midi);
        EditorProbe::tick (*editor);
    }
    // Both pictures are always attempted, and a failure on the first is kept.
    ok = writePng (editor->createComponentSnapshot (editor->getLocalBounds()), outDir.getChildFile ("editor-meters.png")) && ok;

    // The editor, made by this processor, is destroyed first.
    editor.reset();
    processor.reset();
    if (! ok)
    {
        std::fprintf (stderr, "could not write the pictures to %s\n", outDir.getFullPathName().toRawUTF8());
        return 1;
    }
    std::printf ("%s\n%s\n", outDir.getChildFile ("editor-default.png").getFullPathName().toRawUTF8(),
                 outDir.getChildFile ("editor-meters.png").getFullPathName().toRawUTF8());
    return 0;
}
