/*
 * A bare juce::AudioProcessor holding one choice parameter with the ID gainMode and three choices;
 * the other overrides do nothing or return fixed values.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Just enough of a processor to own a gain-mode parameter like the plug-in's,
// for driving the link glyph without the whole plug-in.
struct GainModeOwner : juce::AudioProcessor
{
    GainModeOwner()
    {
        // addParameter takes ownership of the new parameter; index 2 makes Auto the default.
        addParameter (gainMode = new juce::AudioParameterChoice (juce::ParameterID { "gainMode", 1 }, "Gain Mode",
                                                                 juce::StringArray { "Off", "Link", "Auto" }, 2));
    }

    // Not owned here; it stays valid as long as this processor lives.
    juce::AudioParameterChoice* gainMode;

    const juce::String getName() const override { return "gain-mode owner"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
