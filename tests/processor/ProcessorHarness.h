/*
 * Wraps one PX04AudioProcessor for tests, with helpers that set parameters through the host-facing
 * path and push audio through processBlock in fixed-size chunks. set converts a plain value into
 * the parameter's normalised 0..1 form before notifying the host, while setNormalised passes a
 * normalised value straight through. As a host would, a test picks a layout and calls prepare
 * before run. run refills one reused buffer for each block and collects the processed channel 0,
 * and channel 1 when asked. rmsDb then measures a slice of that output in decibels.
 */
#pragma once

#include "processor/PluginProcessor.h"
#include "tests/support/ProcessorProbe.h"
#include "tests/support/Sine.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// A processor with helpers to set parameters as a host would and to run blocks.
struct ProcessorHarness
{
    // p is declared after processor, so it binds to an object that already exists; swapping the
    // two members would dereference an empty pointer.
    std::unique_ptr<PX04AudioProcessor> processor = std::make_unique<PX04AudioProcessor>();
    PX04AudioProcessor& p = *processor;

    void set (const char* id, float plainValue)
    {
        // The id must name an existing parameter, because the pointer is used without a check.
        auto* parameter = p.parameterTree.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    void setNormalised (const char* id, float normalised)
    {
        p.parameterTree.getParameter (id)->setValueNotifyingHost (normalised);
    }

    void useMono()
    {
        // The layout has one mono input bus and one mono output bus, which is the only one-channel
        // pairing the processor accepts.
        juce::AudioProcessor::BusesLayout mono;
        mono.inputBuses.add (juce::AudioChannelSet::mono());
        mono.outputBuses.add (juce::AudioChannelSet::mono());
        p.setBusesLayout (mono);
    }

    void prepare (double rate, int blockSize = 512) { p.prepareToPlay (rate, blockSize); }

    void process (juce::AudioBuffer<float>& buffer)
    {
        // The MIDI buffer is empty and new on every call, since the processor neither takes nor
        // produces MIDI.
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
    }

    // Runs a signal of numSamples per channel through blocks of blockSize and returns channel 0
    // (and channel 1 in out1 when given); signal (channel, index) makes the input.
    std::vector<float> run (int channels, int numSamples, int blockSize,
                            const std::function<float (int, int)>& signal, std::vector<float>* out1 = nullptr)
    {
        std::vector<float> out0;
        // The buffer is allocated once at full block size and reused for every block.
        juce::AudioBuffer<float> buffer (channels, blockSize);
        for (int start = 0; start < numSamples; start += blockSize)
        {
            // The last block may be shorter: 1000 samples in blocks of 512 run as 512 and then
            // 488.
            const int n = std::min (blockSize, numSamples - start);
            // The flags do not keep the old content and do not clear the extra space, but they do
            // avoid reallocating, so shrinking for the last block reuses the same memory.
            buffer.setSize (channels, n, false, false, true);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, signal (c, start + i));
            process (buffer);
            for (int i = 0; i < n; ++i)
            {
                out0.push_back (buffer.getSample (0, i));
                // out1 is filled only when the caller passes it and the buffer has a second
                // channel.
                if (out1 != nullptr && channels > 1)
                    out1->push_back (buffer.getSample (1, i));
            }
        }
        return out0;
    }
};

inline double rmsDb (const std::vector<float>& x, size_t from, size_t to)
{
    // The mean of squares over [from, to) becomes power in dB. A constant 0.5 gives 0.25 and about
    // -6.02 dB, and silence is held at the 1e-30 floor, which is -300 dB.
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return 10.0 * std::log10 (std::max (sum / (double) (to - from), 1.0e-30));
}
