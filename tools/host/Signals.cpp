/*
 * Supplies the host tool's test signals and file I/O: a sine generator, WAV reading into float
 * buffers, WAV writing as 32-bit float, and level measurements in dBFS over one channel's span.
 * The functions share no state. Each failure is reported through the return value and `error`, or
 * as the -120 dB floor for empty spans.
 */
#include "tools/host/Signals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace kqhost
{

juce::AudioBuffer<float> makeTone (double frequency, double peakDb, double seconds, double sampleRate, int channels)
{
    // The length is rounded to the nearest sample, and negative durations give zero samples. For
    // example, 2 s at 48000 Hz gives 96000. The buffer always has at least one channel.
    const auto length = (int) std::lround (juce::jmax (0.0, seconds) * sampleRate);
    juce::AudioBuffer<float> tone (juce::jmax (1, channels), length);
    // Converts peak dBFS to linear: -36 dB gives about 0.0158.
    const auto amplitude = std::pow (10.0, peakDb / 20.0);
    // Radians per sample: 1000 Hz at 48000 Hz gives about 0.1309.
    const auto step = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    for (int i = 0; i < length; ++i)
    {
        // The phase is reduced per sample so long tones keep their exact peaks.
        const auto phase = std::fmod (step * (double) i, juce::MathConstants<double>::twoPi);
        // One value is computed per sample and copied to every channel, so all channels are
        // identical.
        const auto v = (float) (amplitude * std::sin (phase));
        for (int c = 0; c < tone.getNumChannels(); ++c)
            tone.setSample (c, i, v);
    }
    return tone;
}

bool readWav (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate, juce::String& error)
{
    juce::WavAudioFormat wav;
    // The `true` hands ownership of the stream to the reader.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
    {
        error = "cannot read a WAV file from " + file.getFullPathName();
        return false;
    }
    // Buffer sizes are int, so longer files are refused, as are files without channels.
    if (reader->lengthInSamples > std::numeric_limits<int>::max() || reader->numChannels < 1)
    {
        error = "unusable WAV file " + file.getFullPathName();
        return false;
    }
    audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    // Reads the whole file from sample 0. The two flags ask for the reader's left and right
    // channels.
    reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
    sampleRate = reader->sampleRate;
    return true;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, juce::String& error)
{
    // A JUCE output stream on an existing file writes after its old contents, so the file is
    // deleted first.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }
    // 32 bits in a WAV file are IEEE floats, so nothing is clipped or rounded.
    juce::WavAudioFormat wav;
    // If creation fails, `stream` still owns the output stream and frees it on return.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    if (writer != nullptr)
        stream.release(); // the writer owns it now
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
    {
        error = "cannot write WAV to " + file.getFullPathName();
        return false;
    }
    return true;
}

double rmsDb (const juce::AudioBuffer<float>& audio, int channel, int start, int length)
{
    // An empty or negative span returns the floor instead of dividing by zero.
    if (length <= 0)
        return -120.0;
    double sum = 0.0;
    const auto* data = audio.getReadPointer (channel, start);
    for (int i = 0; i < length; ++i)
        sum += (double) data[i] * (double) data[i];
    const auto rms = std::sqrt (sum / length);
    // An RMS at or below 1e-6 reports the -120 dB floor, so log10 never sees zero. A full-scale
    // sine measures about -3.01 dB.
    return rms > 1.0e-6 ? 20.0 * std::log10 (rms) : -120.0;
}

double peakDb (const juce::AudioBuffer<float>& audio, int channel, int start, int length)
{
    if (length <= 0)
        return -120.0;
    // getMagnitude gives the largest absolute sample in the span.
    const auto peak = (double) audio.getMagnitude (channel, start, length);
    return peak > 1.0e-6 ? 20.0 * std::log10 (peak) : -120.0;
}

} // namespace kqhost
