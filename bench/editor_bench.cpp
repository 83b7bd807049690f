// Paint and tick costs of the editor in the software renderer.
#include "editor/PluginEditor.h"
#include "tests/support/EditorProbe.h"
#include "tests/support/WarmFonts.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
using kqtest::EditorProbe;

// Owns one processor and its editor at a given width, with fonts warmed and the editor revealed,
// so each benchmark starts from a visible, sized panel.
struct EditorRig
{
    // Declared first, so it is initialised before the processor and editor and torn down after
    // them.
    juce::ScopedJuceInitialiser_GUI gui;
    PX04AudioProcessor processor;
    std::unique_ptr<PX04AudioProcessorEditor> editor;

    explicit EditorRig (int width)
    {
        waitForWarmFonts();
        editor.reset (static_cast<PX04AudioProcessorEditor*> (processor.createEditor()));
        // Keeps the panel's 760 by 540 proportion: width 760 gives height 540, and width 1520
        // gives 1080.
        editor->setSize (width, juce::roundToInt (width * 540.0 / 760.0));
        EditorProbe::reveal (*editor);
    }

    // Destroys the editor before the processor that created it.
    ~EditorRig() { editor.reset(); }

    // Meter input of one tick: a signal whose level swings slowly, so the
    // needles and the ladder keep moving.
    void feed (int tick)
    {
        // With swing in -1..1, peakDb runs from -44 to -4 dB and the lift from 1 to 15 dB, about
        // every 126 ticks.
        const float swing = std::sin ((float) tick * 0.05f);
        const float peakDb = -24.0f + 20.0f * swing;
        processor.inputPeakDb.store (peakDb);
        processor.outputPeakDb.store (peakDb + 2.0f);
        processor.liftPeakDb.store (8.0f + 7.0f * swing);
        // A mean square of 10^((peakDb - 3) / 10) puts the RMS 3 dB below the peak; at -24 dB peak
        // that is about 0.002, and times 800 samples it gives a sum of about 1.6.
        const double ms = std::pow (10.0, (peakDb - 3.0) / 10.0);
        processor.outputSumSquares[0].store (ms * 800.0);
        processor.outputSumSquares[1].store (ms * 800.0);
        // Matches the 800 used in both sums above, so the meter's mean square comes out as ms.
        processor.meterSampleCount.store (800);
    }
};

void paintFullPanel (benchmark::State& state)
{
    const int width = (int) state.range (0);
    EditorRig rig (width);
    // The image matches the editor's actual size, so at 1520 the whole doubled panel is painted.
    juce::Image image (juce::Image::ARGB, rig.editor->getWidth(), rig.editor->getHeight(), true,
                       juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        rig.editor->paintEntireComponent (g, true);
        // Reading one pixel keeps the paint from being optimised away.
        benchmark::DoNotOptimize (image.getPixelAt (380, 270));
    }
}
BENCHMARK (paintFullPanel)->Arg (760)->Arg (1520)->Unit (benchmark::kMillisecond);

// One timer tick with moving meters, and the repaint it asks for, as the
// window's peer would paint it.
void timerTickWithRepaint (benchmark::State& state)
{
    const int width = (int) state.range (0);
    EditorRig rig (width);
    auto& editor = *rig.editor;
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    // The repaint rectangles are scaled by width / 760 before clipping; at width 1520 a 10 by 10
    // area becomes 20 by 20.
    const float scale = (float) editor.getWidth() / 760.0f;
    int tick = 0;
    juce::int64 repaintedPixels = 0;
    for (auto _ : state)
    {
        rig.feed (tick++);
        EditorProbe::tick (editor);
        if (! EditorProbe::lastTickRepaint (editor).isEmpty())
        {
            juce::Graphics g (image);
            juce::RectangleList<int> area;
            for (auto r : EditorProbe::lastTickRepaint (editor))
                area.add (r.toFloat().transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer());
            for (auto r : area)
                repaintedPixels += (juce::int64) r.getWidth() * r.getHeight();
            g.reduceClipRegion (area);
            editor.paintEntireComponent (g, true);
        }
    }
    // Average repainted pixels per tick; std::max guards against dividing by zero when no tick
    // ran.
    state.counters["pixels/tick"] = benchmark::Counter ((double) repaintedPixels / (double) std::max (tick, 1));
}
BENCHMARK (timerTickWithRepaint)->Arg (760)->Arg (1520)->Unit (benchmark::kMillisecond);

// The tick alone, without painting.
void timerTickOnly (benchmark::State& state)
{
    // Only the 760 width is measured, since no painting happens here.
    EditorRig rig (760);
    int tick = 0;
    for (auto _ : state)
    {
        rig.feed (tick++);
        EditorProbe::tick (*rig.editor);
    }
}
BENCHMARK (timerTickOnly)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
