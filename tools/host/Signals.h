#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace kqhost
{

// A sine of `frequency` Hz whose peaks sit at `peakDb` dBFS, starting at phase 0, on every channel.
juce::AudioBuffer<float> makeTone (double frequency, double peakDb, double seconds, double sampleRate, int channels);

// Reads a WAV file; returns false and sets `error` when it can't. `sampleRate` gets the file's rate.
bool readWav (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate, juce::String& error);
// Writes 32-bit float WAV.
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, juce::String& error);

// Levels over samples [start, start + length) of one channel, in dBFS (-120 for silence).
double rmsDb (const juce::AudioBuffer<float>& audio, int channel, int start, int length);
double peakDb (const juce::AudioBuffer<float>& audio, int channel, int start, int length);

} // namespace kqhost
