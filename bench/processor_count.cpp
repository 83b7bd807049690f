// kq_processor_count: runs a fixed number of blocks through the processor, for instruction counts
// under callgrind (bench/processor-instructions.sh). The warm-up is left out of the counts.
//
//   kq_processor_count BLOCK LEVEL_DBFS [BLOCKS] [bypass]
//
// The material is stereo pink noise at the given RMS; `bypass` sets the bypass parameter and lets
// its glide settle during the warm-up.
#include "bench/PinkNoise.h"
#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#if __has_include(<valgrind/callgrind.h>)
 #include <valgrind/callgrind.h>
#else
 #define CALLGRIND_TOGGLE_COLLECT
#endif

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: kq_processor_count BLOCK LEVEL_DBFS [BLOCKS] [bypass]\n");
        return 2;
    }
    const int block = std::atoi (argv[1]);
    const double level = std::atof (argv[2]);
    const int blocks = argc > 3 ? std::atoi (argv[3]) : 2000;
    const bool bypass = argc > 4 && std::strcmp (argv[4], "bypass") == 0;
    if (block < 1 || blocks < 1)
        return 2;

    juce::ScopedJuceInitialiser_GUI juce;
    constexpr double rate = 48000.0;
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
