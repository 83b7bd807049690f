// What the panel's widgets cost per paint: a knob at the panel's size, the
// Character row, and the history display with its three full rings (the
// display builds every curve anew on each paint).
#include "ui/Display.h"
#include "ui/Fonts.h"
#include "ui/Knob.h"
#include "ui/Look.h"
#include "ui/Palette.h"
#include "ui/SegmentSelectors.h"

#include "bench/GuiBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
void paintKnob (benchmark::State& state)
{
    juce::SharedResourcePointer<px04ui::Fonts> fonts;
    qm::col::setLight (true);
    px04ui::Look look;
    juce::Slider slider;
    slider.getProperties().set ("dia", 62);
    juce::Image image (juce::Image::ARGB, 86, 91, true);
    float pos = 0.0f;
    for (auto _ : state)
    {
        juce::Graphics g (image);
        look.drawRotarySlider (g, 0, 0, 86, 91, pos, juce::MathConstants<float>::pi * 1.25f,
                               juce::MathConstants<float>::pi * 2.75f, slider);
        pos = std::fmod (pos + 0.013f, 1.0f);
        benchmark::DoNotOptimize (image.getPixelAt (43, 34));
    }
}
BENCHMARK (paintKnob);

void paintCharacterRow (benchmark::State& state)
{
    juce::SharedResourcePointer<px04ui::Fonts> fonts;
    qm::col::setLight (true);
    const juce::StringArray labels { "WARM", "NEUTRAL", "BITE" };
    juce::Image image (juce::Image::ARGB, 162, 22, true);
    const bool dimmed = state.range (0) != 0;
    for (auto _ : state)
    {
        juce::Graphics g (image);
        px04ui::paintSegments (g, { 0.0f, 0.0f, 162.0f, 22.0f }, labels, [] (int i) { return i == 1; }, 0, dimmed);
        benchmark::DoNotOptimize (image.getPixelAt (81, 11));
    }
}
BENCHMARK (paintCharacterRow)->Arg (0)->Arg (1);

// Layers by argument: 0 only the grid and pills (quiet rings), 1 all three layers drawn.
void paintDisplay (benchmark::State& state)
{
    juce::SharedResourcePointer<px04ui::Fonts> fonts;
    px04ui::Display display;
    display.setBounds (0, 0, 520, 300);
    if (state.range (0) != 0)
    {
        display.audioPresent = true;
        for (int i = 0; i < px04ui::Display::historySize; ++i)
        {
            const float hit = std::exp (-std::fmod ((float) i / 60.0f, 0.5f) * 9.0f);
            display.inputHistory[(size_t) i] = -34.0f + 26.0f * hit;
            display.outputHistory[(size_t) i] = -22.0f + 14.0f * hit;
            display.grHistory[(size_t) i] = 9.0f * (1.0f - hit);
        }
    }
    juce::Image image (juce::Image::ARGB, 520, 300, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        display.paint (g);
        benchmark::DoNotOptimize (image.getPixelAt (260, 150));
    }
}
BENCHMARK (paintDisplay)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
} // namespace

KQ_GUI_BENCHMARK_MAIN()
