// kq_processor_count: runs a fixed number of blocks through the processor, for instruction counts
// under callgrind (bench/processor-instructions.sh). The warm-up is left out of the counts.
//
//   kq_processor_count BLOCK LEVEL_DBFS [BLOCKS] [bypass]
//
// The material is stereo pink noise at the given RMS; `bypass` sets the bypass parameter and lets
// its glide settle during the warm-up.
//
//   kq_processor_count --hash
//
// renders fixed material through the processor under several settings, block sizes and layouts
// (moving parameters, a host bypass, non-finite and over-range input, mono) and prints a hash of
// each output and the meter values it published, so that a speed change to the callback can be
// checked bit for bit against the one before.
#include "bench/PinkNoise.h"
#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
 #include <valgrind/callgrind.h>
#else
 #define CALLGRIND_TOGGLE_COLLECT
#endif

namespace
{
constexpr double rate = 48000.0;

void set (PX04AudioProcessor& p, const char* id, float plain)
{
    auto* parameter = p.parameterTree.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

std::uint64_t fnv1a (const float* x, int n, std::uint64_t h)
{
    for (int i = 0; i < n; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, x + i, sizeof bits);
        for (int b = 0; b < 4; ++b)
        {
            h ^= (bits >> (8 * b)) & 0xffu;
            h *= 0x100000001b3ull;
        }
    }
    return h;
}

struct HashCase
{
    const char* name;
    double levelDb;
    int block;
    bool mono = false;
    bool automated = false; // Character, input, output, mix, gain mode and bypass move every 250 ms
    bool spoiled = false;   // non-finite samples and samples far beyond +-64 now and then
};

int hashAll()
{
    const HashCase cases[] = {
        { "lifting_512", kqbench::liftingDb, 512 },
        { "lifting_32", kqbench::liftingDb, 32 },
        { "above_threshold_64", kqbench::aboveThresholdDb, 64 },
        { "lifting_odd_blocks_37", kqbench::liftingDb, 37, false, true },
        { "automated_100", -30.0, 100, false, true },
        { "automated_mono_48", -30.0, 48, true, true },
        { "spoiled_512", -20.0, 512, false, false, true },
        { "spoiled_mono_13", -20.0, 13, true, false, true },
    };
    const int frames = (int) rate * 6;
    for (const auto& c : cases)
    {
        auto processor = std::make_unique<PX04AudioProcessor>();
        auto& p = *processor;
        if (c.mono)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::mono());
            layout.outputBuses.add (juce::AudioChannelSet::mono());
            p.setBusesLayout (layout);
        }
        p.setRateAndBufferSizeDetails (rate, c.block);
        p.prepareToPlay (rate, c.block);
        auto left = kqbench::pinkNoise (c.levelDb, (size_t) frames, 11), right = kqbench::pinkNoise (c.levelDb, (size_t) frames, 1011);
        if (c.spoiled)
            for (int i = 997; i < frames; i += 4801)
            {
                left[(size_t) i] = std::numeric_limits<float>::quiet_NaN();
                right[(size_t) i + 3] = -std::numeric_limits<float>::infinity();
                left[(size_t) i + 50] = 300.0f;
                right[(size_t) i + 70] = -90.0f;
            }
        const int channels = c.mono ? 1 : 2;
        juce::AudioBuffer<float> buffer (channels, c.block);
        juce::MidiBuffer midi;
        std::uint64_t h = 0xcbf29ce484222325ull;
        double sums[4] {};
        float peaks[3] { -120.0f, -120.0f, 0.0f };
        for (int pos = 0, step = -1; pos < frames; pos += c.block)
        {
            if (c.automated && pos / 12000 != step)
            {
                step = pos / 12000;
                set (p, "colour", (float) ((step / 2) % 3));
                set (p, "input", step % 5 == 1 ? 9.0f : (step % 5 == 3 ? -6.0f : 0.0f));
                set (p, "output", step % 7 == 6 ? -4.0f : 0.0f);
                set (p, "upMix", step % 7 == 2 ? 40.0f : 100.0f);
                set (p, "gainMode", step % 6 == 5 ? 0.0f : 2.0f);
                set (p, "bypass", step % 8 == 4 || step % 8 == 5 ? 1.0f : 0.0f);
            }
            const int n = std::min (c.block, frames - pos);
            buffer.setSize (channels, n, false, false, true);
            buffer.copyFrom (0, 0, left.data() + pos, n);
            if (channels == 2)
                buffer.copyFrom (1, 0, right.data() + pos, n);
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < channels; ++ch)
                h = fnv1a (buffer.getReadPointer (ch), n, h);
            // Taken as often as the editor would (about every 800 samples).
            if ((pos / c.block) % std::max (1, 800 / c.block) == 0)
            {
                peaks[0] = std::max (peaks[0], p.inputPeakDb.exchange (-120.0f));
                peaks[1] = std::max (peaks[1], p.outputPeakDb.exchange (-120.0f));
                peaks[2] = std::max (peaks[2], p.liftPeakDb.exchange (0.0f));
                for (int k = 0; k < 2; ++k)
                {
                    sums[k] += p.inputSumSquares[(size_t) k].exchange (0.0);
                    sums[2 + k] += p.outputSumSquares[(size_t) k].exchange (0.0);
                }
            }
        }
        std::uint32_t histogram = 0;
        for (auto& bin : p.learnHistogram)
            histogram = histogram * 31u + bin.load();
        std::printf ("%-24s %016" PRIx64 "  histogram %08x  peaks %.9g %.9g %.9g  sums %.17g %.17g %.17g %.17g\n", c.name, h,
                     histogram, peaks[0], peaks[1], peaks[2], sums[0], sums[1], sums[2], sums[3]);
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 2 && std::strcmp (argv[1], "--hash") == 0)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        return hashAll();
    }
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: kq_processor_count BLOCK LEVEL_DBFS [BLOCKS] [bypass]\n       kq_processor_count --hash\n");
        return 2;
    }
    const int block = std::atoi (argv[1]);
    const double level = std::atof (argv[2]);
    const int blocks = argc > 3 ? std::atoi (argv[3]) : 2000;
    const bool bypass = argc > 4 && std::strcmp (argv[4], "bypass") == 0;
    if (block < 1 || blocks < 1)
        return 2;

    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = std::make_unique<PX04AudioProcessor>();
    if (bypass)
        processor->parameterTree.getParameter ("bypass")->setValueNotifyingHost (1.0f);
    processor->setRateAndBufferSizeDetails (rate, block);
    processor->prepareToPlay (rate, block);

    const auto frames = (std::size_t) rate * 4;
    const auto left = kqbench::pinkNoise (level, frames, 1), right = kqbench::pinkNoise (level, frames, 1001);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::size_t position = 0;
    auto next = [&]
    {
        if (position + (std::size_t) block > frames)
            position = 0;
        buffer.copyFrom (0, 0, left.data() + position, block);
        buffer.copyFrom (1, 0, right.data() + position, block);
        position += (std::size_t) block;
    };

    for (int i = 0; i < (int) rate / block; ++i)
    {
        next();
        processor->processBlock (buffer, midi);
    }

    // Run under --collect-atstart=no: only these blocks are counted.
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < blocks; ++i)
    {
        next();
        processor->processBlock (buffer, midi);
    }
    CALLGRIND_TOGGLE_COLLECT;
    return 0;
}
