#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "diag/StartupTrace.h"
#include "processor/ParamUndo.h"
#include "processor/UpPresetTable.h"
#include "processor/engine/Engine.h"
#include "ui/Fonts.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

namespace kqtest
{
struct ProcessorProbe;
}

namespace juce::dsp
{
template <typename SampleType>
class Oversampling;
}

class PX04AudioProcessor : public juce::AudioProcessor
{
public:
    PX04AudioProcessor();
    ~PX04AudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double newSampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The 22 host parameters in host order.
    static juce::AudioProcessorValueTreeState::ParameterLayout layout();

    // The Bottom Up presets, each the values it gives seven parameters (UpPresetTable.h).
    using UpPreset = px04::UpPreset;
    static constexpr const std::array<UpPreset, 8>& upPresets = px04::upPresets;

    // -1 "Default", 0..7 a row of upPresets: stores it in upPreset, then sets the
    // seven parameters, each inside its own gesture.
    void applyUpPreset (int index);

    // Delivers a latency found on the audio thread to the host from the message thread.
    class LatencySetter : public juce::AsyncUpdater
    {
    public:
        explicit LatencySetter (PX04AudioProcessor& processor) : owner (processor) {}
        ~LatencySetter() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override;

    private:
        PX04AudioProcessor& owner;
    };

    // First member, last to go: everything else may mark in it until the end.
    std::unique_ptr<zorvdiag::StartupTrace> startupTrace;
    juce::int64 lastBlockStart = 0;
    juce::AudioProcessorValueTreeState parameterTree;
    std::unique_ptr<zorv::ParamUndo> paramUndo;

private:
    friend struct kqtest::ProcessorProbe;

    // A hold on the panel typefaces for the processor's whole life, so editors
    // opened later find them made and warm.
    std::shared_ptr<juce::SharedResourcePointer<px04ui::Fonts>> sharedFonts;

public:
    std::atomic<int> uiWidth { 0 };

    // Meters: the audio thread raises the peaks and adds to the sums; the editor
    // takes each by exchange with its resting value.
    std::atomic<float> gainReductionDb { 0.0f };
    std::atomic<float> inputPeakDb { -120.0f };
    std::atomic<float> outputPeakDb { -120.0f };
    std::atomic<float> weightLevelDb { -120.0f };
    std::array<std::atomic<double>, 2> inputSumSquares { 0.0, 0.0 };
    std::array<std::atomic<double>, 2> outputSumSquares { 0.0, 0.0 };
    // Sample frames since the editor last took the sums: 64 bits, so that with no editor open
    // the count runs for ages instead of wrapping after hours at high rates.
    std::atomic<std::int64_t> meterSampleCount { 0 };
    static_assert (std::atomic<std::int64_t>::is_always_lock_free);
    std::atomic<float> liftPeakDb { 0.0f };

    std::atomic<int> upPreset { -1 };

    std::atomic<float>* rawInput = nullptr;
    std::atomic<float>* rawOutput = nullptr;
    std::atomic<float>* rawColour = nullptr;
    std::atomic<float>* rawCompress = nullptr;
    std::atomic<float>* rawGainMode = nullptr;
    std::atomic<float>* rawBypass = nullptr;
    std::atomic<float>* rawUpThreshold = nullptr;
    std::atomic<float>* rawUpFloor = nullptr;
    std::atomic<float>* rawUpRange = nullptr;
    std::atomic<float>* rawUpRatio = nullptr;
    std::atomic<float>* rawUpFocus = nullptr;
    std::atomic<float>* rawUpRelease = nullptr;
    std::atomic<float>* rawUpHpf = nullptr;
    std::atomic<float>* rawUpMix = nullptr;

private:
    kq::Engine engine;
    // -1 never prepared, 0 prepareToPlay is preparing the engine, 1 prepared.
    std::atomic<int> enginePrepared { -1 };
    // Position of the audio callback in its 64-sample run grid (audio thread).
    int runPosition = 0;

    LatencySetter latencySetter { *this };

public:
    // LEARN. The editor sets learnRequest and takes learnReady; learnHistogram is the
    // copy of the working bins it reads. The copy stays frozen from the end of a window
    // until the editor has taken learnReady, so a late evaluation sees that window.
    std::array<std::atomic<std::uint32_t>, 96> learnHistogram {};
    std::atomic<bool> learnRequest { false };
    std::atomic<bool> learnActive { false };
    std::atomic<bool> learnReady { false };
    std::atomic<std::int64_t> learnRemaining { 0 };
    int learnDecaySamples = 0;
    // Wraps harmlessly: the 32-sample histogram cadence divides 2^32.
    std::uint32_t learnTick = 0;

    std::atomic<float>* rawThreshold = nullptr;
    juce::AudioParameterBool* bypassParameter = nullptr;

private:
    // The rate the engine was prepared with (its 48 kHz for a host rate that is unusable).
    double sampleRate = 48000.0;

public:
    std::atomic<int> program { 0 };

private:
    // The engine's parameter snapshot from the current raw values; a raw value that
    // is not finite counts as the parameter's default.
    kq::Params engineParams() const noexcept;

    // The raw values the engine's parameters are made from (a value that is not finite already
    // replaced by its default), in one place so that a block can tell whether any moved.
    struct RawValues
    {
        float input, output, gainMode, upThreshold, upFloor, upRange, upRatio, upFocus, upRelease,
            upHpf, upMix, colour, bypass, compress;
    };
    RawValues readRawValues() const noexcept;
    static kq::Params paramsFrom (const RawValues& raw) noexcept;

    // Counts the stores of those raw values, so that a block reads them only after one moved.
    // Registered with the value tree state for each of them; it runs on whichever thread sets a
    // value, the audio thread included, and does nothing but the increment.
    struct RawValueGeneration final : juce::AudioProcessorValueTreeState::Listener
    {
        std::atomic<std::uint32_t> count { 0 };
        void parameterChanged (const juce::String&, float) override { count.fetch_add (1, std::memory_order_release); }
    };
    RawValueGeneration rawGeneration;

    // A block's largest peak raised into a dBFS meter member. `last` is the peak whose logarithm
    // this thread stored last, and that value.
    struct PeakLog
    {
        float linear = 0.0f;
        float db = std::numeric_limits<float>::quiet_NaN();
    };
    static void raisePeakDb (std::atomic<float>& meter, float peak, PeakLog& last) noexcept;
    void publishHistogram() noexcept;
    void publishBlock (int numSamples, const std::array<double, 2>& sumIn, float peakIn,
                       const std::array<double, 2>& sumOut, float peakOut, float liftMax) noexcept;

    // Owned oversampler, and the pointer the audio callback tests for existence.
    std::unique_ptr<juce::dsp::Oversampling<float>> oversamplerStore;
    std::atomic<juce::dsp::Oversampling<float>*> oversampler { nullptr };
    // Set by the audio callback while it uses the engine, so a preparation on another
    // thread waits for the block to end instead of rebuilding the engine under it.
    std::atomic<bool> engineInUse { false };
    // sampleRate as the audio thread last read it while it held the engine; the block
    // timer reads it after the engine is released, when prepareToPlay may be writing sampleRate.
    double timerRate = 48000.0;
    // The raw values of the engine's last refresh. Every preparation sets refreshNeeded (prepareToPlay
    // before it hands the engine back to the callback). Audio thread, like the members below.
    RawValues refreshedRaw {};
    bool refreshNeeded = true;
    // rawGeneration's count when the raw values were last read (wraps harmlessly: only equality
    // is asked).
    std::uint32_t readGeneration = 0;
    // The input meter's gain and the input value it was made from (NaN: none yet).
    float meterGainInputDb = std::numeric_limits<float>::quiet_NaN();
    float meterGain = 1.0f;
    PeakLog inputPeakLog, outputPeakLog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PX04AudioProcessor)
};
