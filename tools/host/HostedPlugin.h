#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>
#include <vector>

namespace kqhost
{

enum class Format { vst3, lv2 };

// What a host shows for one parameter.
struct ParameterInfo
{
    int index = 0;
    juce::String id;   // VST3: the numeric ID; LV2: the parameter's identifier
    juce::String name;
    juce::String label;
    float value = 0.0f; // normalised
    juce::String text;  // the plug-in's text for the value (VST3) or a plain number (LV2)
    int numSteps = 0;
    bool discrete = false;
};

// The audio of one render, latency-compensated unless asked otherwise.
struct RenderResult
{
    juce::AudioBuffer<float> output;
    int latencySamples = 0;
    double seconds = 0.0; // wall-clock time spent in processBlock
};

// One built VST3 or LV2 binary, loaded through JUCE's hosting classes the way a DAW loads it.
// Everything here runs on the message thread, the audio included: this is an offline host.
class HostedPlugin
{
public:
    // Loads the binary at `path` (a .vst3 or .lv2 bundle). Returns null and sets `error` on failure.
    static std::unique_ptr<HostedPlugin> load (const juce::File& path, double sampleRate, int blockSize,
                                               juce::String& error);
    ~HostedPlugin();

    HostedPlugin (const HostedPlugin&) = delete;
    HostedPlugin& operator= (const HostedPlugin&) = delete;

    Format getFormat() const noexcept { return format; }
    juce::AudioPluginInstance& getInstance() noexcept { return *instance; }
    juce::String getPluginName() const;

    // Bus layouts: ask before prepare(). `in` and `out` are the main buses' channel sets.
    bool supportsLayout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out);
    bool setLayout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out);
    int getNumInputChannels() const;
    int getNumOutputChannels() const;

    // prepareToPlay. For LV2 it re-creates the plug-in's instance (its state is carried over).
    void prepare (double sampleRate, int blockSize);
    bool isPrepared() const noexcept { return prepared; }
    double getSampleRate() const noexcept { return rate; }
    int getBlockSize() const noexcept { return maxBlock; }

    // The latency the plug-in reports. LV2 reports it only after a block was processed, so for
    // LV2 this runs one block of silence first when nothing has been processed since prepare().
    int getLatencySamples();

    // Parameters. A key matches a parameter's host ID, the JUCE string ID it was made from
    // (VST3 hosts see only its hash), its LV2 identifier or symbol, or its name (ignoring case).
    int getNumParameters() const;
    std::vector<ParameterInfo> getParameters() const;
    juce::AudioProcessorParameter* findParameter (const juce::String& key) const;
    std::optional<ParameterInfo> getParameter (const juce::String& key) const;
    // Sets a parameter from a text as a host's text field would: plain numbers for every format,
    // the plug-in's own texts (e.g. "Auto", "Warm", "Off") where the format passes them on.
    bool setParameter (const juce::String& key, const juce::String& valueText, juce::String& error);
    bool setNormalised (const juce::String& key, float normalised);

    // Programs through the format's own program mechanism (VST3 program list, LV2 presets).
    int getNumPrograms();
    juce::StringArray getProgramNames();
    int getCurrentProgram();
    bool selectProgram (int index);
    int findProgram (const juce::String& nameOrIndex); // -1 when there is none

    // The state block the host stores for the instance, and restoring it.
    juce::MemoryBlock getState();
    void setState (const juce::MemoryBlock& state);

    // LV2 only: the plug-in's StateString property in its saved state (the framework's base64 text
    // of the plug-in's state block), and restoring the instance's own saved state with that property
    // replaced by `text`, as a host reopens a session. Empty or false when there is no such property.
    juce::String getLv2StateString();
    bool restoreLv2StateString (const juce::String& text);

    // Runs silence through the plug-in. LV2 passes parameter values to the plug-in only while audio
    // runs, so do this after setting parameters and before asking an LV2 for its state.
    void processSilence (int numSamples);

    // Processes one block in place (at most getBlockSize() samples; channels as the layout).
    void process (juce::AudioBuffer<float>& block, bool bypassed = false);
    // Renders a whole signal in blocks of getBlockSize(). With `compensate`, the output is shifted
    // back by the latency (the plug-in is fed silence after the input until it has all come out).
    RenderResult render (const juce::AudioBuffer<float>& input, bool compensate = true, bool bypassed = false);

private:
    HostedPlugin() = default;

    Format format = Format::vst3;
    std::unique_ptr<juce::AudioPluginFormatManager> formats;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::MidiBuffer midi;
    double rate = 48000.0;
    int maxBlock = 512;
    bool prepared = false;
    bool processedSincePrepare = false;
    bool hostBypassed = false;
};

// The host ID that the VST3 wrapper gives a JUCE parameter ID.
juce::String vst3IdFor (const juce::String& parameterId);

} // namespace kqhost
