// The audio callback must not allocate or lock once prepared. This executable
// counts allocations and lock entries on a thread that armed the counters
// (tests/support/ThreadCounters.h).

#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "tests/support/ThreadCounters.h"

#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using kqtest::counters::allocations;
using kqtest::counters::Armed;
using kqtest::counters::locks;

TEST (AudioThread, CountersSeeAllocationsAndLocks)
{
    // The counters themselves work, or the test below would prove nothing.
    std::mutex m;
    Armed a;
    // Through volatile pointers: an optimiser may otherwise drop an allocation that is freed unused.
    int* volatile p = new int (3);
    delete p;
    void* volatile q = std::malloc (16);
    std::free (q);
    m.lock();
    m.unlock();
    EXPECT_EQ (allocations, 2);
    EXPECT_EQ (locks, 1);
}

TEST (AudioThread, ProcessBlockNeitherAllocatesNorLocks)
{
    struct Case
    {
        const char* name;
        int channels, inputChannels;
        double rate;
        std::vector<int> blockSizes;
    };
    const Case cases[] = {
        { "stereo", 2, 2, 48000.0, { 512, 48, 1, 1000, 64, 4096 } },
        { "mono layout, wider buffer", 3, 1, 44100.0, { 256, 77, 512 } },
        { "high rate", 2, 2, 96000.0, { 2048, 13 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PX04AudioProcessor processor;
        if (c.inputChannels == 1)
        {
            juce::AudioProcessor::BusesLayout mono;
            mono.inputBuses.add (juce::AudioChannelSet::mono());
            mono.outputBuses.add (juce::AudioChannelSet::mono());
            ASSERT_TRUE (processor.setBusesLayout (mono));
        }
        processor.prepareToPlay (c.rate, 512);
        juce::AudioBuffer<float> buffer (c.channels, 4096);
        juce::MidiBuffer midi;
        auto& tree = processor.parameterTree;

        for (int round = 0; round < 3; ++round)
        {
            // Parameters move between blocks the way a host automates them.
            tree.getParameter ("bypass")->setValueNotifyingHost (round == 1 ? 1.0f : 0.0f);
            tree.getParameter ("colour")->setValueNotifyingHost (0.5f * (float) round);
            tree.getParameter ("upHpf")->setValueNotifyingHost (0.2f * (float) round);
            tree.getParameter ("gainMode")->setValueNotifyingHost (round == 2 ? 0.0f : 1.0f);
            processor.learnRequest = round != 1;
            if (round == 2)
                processor.learnReady = true;

            for (const int n : c.blockSizes)
            {
                buffer.setSize (c.channels, n, false, false, true);
                for (int ch = 0; ch < c.channels; ++ch)
                    for (int i = 0; i < n; ++i)
                        buffer.setSample (ch, i, 0.1f * std::sin (0.05f * (float) i) + (i == 3 ? std::nanf ("") : 0.0f));
                Armed a;
                processor.processBlock (buffer, midi);
                EXPECT_EQ (allocations, 0) << "block of " << n << ", round " << round;
                EXPECT_EQ (locks, 0) << "block of " << n << ", round " << round;
            }
        }
    }
}

TEST (AudioThread, FirstHostChangeOfEveryParameterAllocatesNothing)
{
    // The format wrappers set a parameter the host moved from its process call, on the audio
    // thread (VST3 from its parameter queue, LV2 from its ports and patch:Set), with
    // setValueNotifyingHost. Every parameter's first change must not allocate either, nor its
    // second; a block runs after each. Locks are the framework's own on this path.
    PX04AudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;

    std::vector<std::string> allocating[2];
    std::thread audio ([&]
    {
        for (auto& found : allocating)
            for (auto* param : processor.getParameters())
            {
                // A value far from the one the parameter holds, so even a choice moves.
                const float moved = param->getValue() < 0.5f ? 1.0f : 0.0f;
                int counted = 0;
                {
                    Armed a;
                    param->setValueNotifyingHost (moved);
                    processor.processBlock (buffer, midi);
                    counted = allocations;
                }
                if (counted != 0)
                    found.push_back (param->getName (64).toStdString() + " (" + std::to_string (counted) + ")");
            }
    });
    audio.join();

    EXPECT_EQ (allocating[0], std::vector<std::string> {}) << "first change";
    EXPECT_EQ (allocating[1], std::vector<std::string> {}) << "second change";
}
