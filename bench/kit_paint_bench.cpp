// What the drawing kit costs per paint: a key in its states, the cabinet face
// over the whole canvas, haloed text, and one full typeface warm-up pass.
#include "ui/Cabinet.h"
#include "ui/Fonts.h"
#include "ui/Glow.h"
#include "ui/Key.h"
#include "ui/Palette.h"

#include "bench/GuiBenchmarkMain.h"

#include <benchmark/benchmark.h>

namespace
{
void paintKey (benchmark::State& state)
{
    juce::SharedResourcePointer<px04ui::Fonts> fonts;
    qm::col::setLight (true);
    juce::Image image (juce::Image::ARGB, 80, 24, true);
    const bool lit = state.range (0) != 0;
    for (auto _ : state)
    {
        juce::Graphics g (image);
        qm::Key::paintKey (g, { 0.0f, 0.0f, 80.0f, 24.0f }, "LEARN", false, false, true, true, lit, 0, 9.5f, qm::col::led);
        benchmark::DoNotOptimize (image.getPixelAt (40, 12));
    }
}
BENCHMARK (paintKey)->Arg (0)->Arg (1);

void paintCabinet (benchmark::State& state)
{
    qm::col::setLight (true);
    juce::Image image (juce::Image::ARGB, 760, 540, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        qm::cabinet (g, { 0.0f, 0.0f, 760.0f, 540.0f }, 8.0f);
        benchmark::DoNotOptimize (image.getPixelAt (380, 270));
    }
}
BENCHMARK (paintCabinet);

void paintGlow (benchmark::State& state)
{
    juce::SharedResourcePointer<px04ui::Fonts> fonts;
    juce::Image image (juce::Image::ARGB, 200, 30, true);
    const auto font = px04ui::mono (14.0f, false);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        qm::glow (g, "DRUM BUS PARALLEL", { 0.0f, 0.0f, 200.0f, 30.0f }, font, qm::col::warm, juce::Justification::centred);
        benchmark::DoNotOptimize (image.getPixelAt (100, 15));
    }
}
BENCHMARK (paintGlow);

// A whole warm-up: a fresh set (so the state is 0 again), launched and waited for.
void warmUp (benchmark::State& state)
{
    for (auto _ : state)
    {
        juce::SharedResourcePointer<px04ui::Fonts> fonts;
        px04ui::warmFontsAsync();
        while (fontWarmState.load() == 1 || px04ui::warmUpRunning())
            juce::Thread::sleep (1);
    }
}
BENCHMARK (warmUp)->Unit (benchmark::kMillisecond)->Iterations (5);
} // namespace

KQ_GUI_BENCHMARK_MAIN()
