// processBlock of the processor: ns per stereo frame and real-time factor at 48 kHz.
//
//   build/bench/processor_bench --benchmark_counters_tabular=true
//
// ns/frame is the CPU time per stereo sample frame (block copy included); xRealTime is how many
// times faster than real time one instance runs at 48 kHz.
#include "bench/PinkNoise.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <ctime>
#include <memory>
#include <utility>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

using Settings = std::vector<std::pair<const char*, float>>; // parameter ID, plain value

bool apply (juce::AudioProcessor& processor, const Settings& settings, benchmark::State& state)
{
    for (const auto& [id, value] : settings)
    {
        juce::RangedAudioParameter* found = nullptr;
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->getParameterID() == id)
                found = ranged;
        if (found == nullptr)
        {
            state.SkipWithError ((std::string ("no parameter ") + id).c_str());
            return false;
        }
        found->setValueNotifyingHost (found->convertTo0to1 (value));
    }
    return true;
}

// Programme-like material: white noise whose level wanders between -60 and -12 dBFS every 50 ms,
// so the detector, the gate and both release laws all do their work.
juce::AudioBuffer<float> makeMaterial (int length)
{
    juce::AudioBuffer<float> audio (2, length);
    juce::Random random (1234);
    float gain = 0.0f;
    for (int i = 0; i < length; ++i)
    {
        if (i % 2400 == 0)
            gain = juce::Decibels::decibelsToGain (-60.0f + 48.0f * random.nextFloat());
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, i, gain * (2.0f * random.nextFloat() - 1.0f));
    }
    return audio;
}

// Stereo pink noise at an RMS level (dBFS), as in the side-by-side comparison with the peer.
juce::AudioBuffer<float> makePink (double rmsDb, int length)
{
    juce::AudioBuffer<float> audio (2, length);
    for (int c = 0; c < 2; ++c)
    {
        const auto noise = kqbench::pinkNoise (rmsDb, (size_t) length, 1 + 1000u * (unsigned) c);
        audio.copyFrom (c, 0, noise.data(), length);
    }
    return audio;
}

enum class Input { material, silenceAfterMaterial, liftingPink, aboveThresholdPink };

const juce::AudioBuffer<float>& material (Input input)
{
    static const auto wandering = makeMaterial ((int) rate * 4);
    static const auto lifting = makePink (kqbench::liftingDb, (int) rate * 4);
    static const auto above = makePink (kqbench::aboveThresholdDb, (int) rate * 4);
    return input == Input::liftingPink ? lifting : input == Input::aboveThresholdPink ? above : wandering;
}

// CPU time of this thread: on a shared machine, wall-clock time would count other people's work.
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

void processBlock (benchmark::State& state, Settings settings, Input input)
{
    const auto block = (int) state.range (0);
    auto processor = std::make_unique<PX04AudioProcessor>();
    if (! apply (*processor, settings, state))
        return;
    processor->setRateAndBufferSizeDetails (rate, block);
    processor->prepareToPlay (rate, block);

    const auto& source = material (input);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    int position = 0;

    const auto next = [&]
    {
        if (position + block > source.getNumSamples())
            position = 0;
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, source, c, position, block);
        position += block;
    };

    // Warm up on material; for the silence case this leaves every follower and filter ringing down.
    for (int i = 0; i < (int) rate / block; ++i)
    {
        next();
        processor->processBlock (buffer, midi);
    }

    const auto start = threadCpuSeconds();
    for (auto _ : state)
    {
        if (input == Input::silenceAfterMaterial)
            buffer.clear();
        else
            next();
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    const auto seconds = threadCpuSeconds() - start;

    // Plain numbers, so the report shows them without a rate unit.
    const auto frames = (double) state.iterations() * block;
    state.SetItemsProcessed ((int64_t) frames);
    state.counters["ns/frame"] = 1.0e9 * seconds / frames;
    state.counters["xRealTime"] = frames / rate / seconds;
}

void blocks (benchmark::internal::Benchmark* b)
{
    b->ArgName ("block")->Arg (32)->Arg (64)->Arg (512);
}

const Settings defaults {};
const Settings warm { { "colour", 0.0f } };
const Settings bite { { "colour", 2.0f } };
const Settings fixedRelease { { "upRelease", 150.0f } };
const Settings hostBypass { { "bypass", 1.0f } };

BENCHMARK_CAPTURE (processBlock, defaults, defaults, Input::material)->Apply (blocks);
BENCHMARK_CAPTURE (processBlock, warm, warm, Input::material)->Apply (blocks);
BENCHMARK_CAPTURE (processBlock, bite, bite, Input::material)->Apply (blocks);
BENCHMARK_CAPTURE (processBlock, fixedRelease, fixedRelease, Input::material)->Apply (blocks);
BENCHMARK_CAPTURE (processBlock, silenceAfterMaterial, defaults, Input::silenceAfterMaterial)->Apply (blocks);
// Pink noise at -45.5 dBFS RMS (lifted at the defaults) and 20 dB louder (above the threshold:
// nothing is lifted), and the host's bypass on the lifting material, its glide settled.
BENCHMARK_CAPTURE (processBlock, pinkLifting, defaults, Input::liftingPink)->Apply (blocks);
BENCHMARK_CAPTURE (processBlock, pinkAboveThreshold, defaults, Input::aboveThresholdPink)->Apply (blocks);
BENCHMARK_CAPTURE (processBlock, pinkLiftingHostBypass, hostBypass, Input::liftingPink)->Apply (blocks);
} // namespace

int main (int argc, char** argv)
{
    // The processor shares typefaces and launches their warm-up thread, which want JUCE set up.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
