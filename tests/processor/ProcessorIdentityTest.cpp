/*
 * Checks what the processor tells a host before any audio runs: its identity and MIDI flags, zero
 * tail, the editor, bus names and channel counts. It also checks that the host's bypass is the
 * "bypass" parameter, which bus layouts are accepted, that a mono layout can be applied, and that
 * the editor can be created a second time. Each test builds its own processor.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

TEST (ProcessorIdentity, AnswersTheHostsQuestions)
{
    PX04AudioProcessor p;
    EXPECT_EQ (p.getName(), juce::String ("ZORV Compressor"));
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getBus (true, 0)->getName(), juce::String ("Input"));
    EXPECT_EQ (p.getBus (false, 0)->getName(), juce::String ("Output"));
    // The default layout is stereo in and stereo out, two channels each way.
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
}

TEST (ProcessorIdentity, HostBypassIsTheBypassParameter)
{
    PX04AudioProcessor p;
    auto* bypass = p.getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass, p.parameterTree.getParameter ("bypass"));
    // Setting the host's bypass pointer shows up in rawBypass, so both name the same parameter;
    // normalised 1.0 reads back as raw 1.0.
    bypass->setValueNotifyingHost (1.0f);
    EXPECT_EQ (p.rawBypass->load(), 1.0f);
    bypass->setValueNotifyingHost (0.0f);
    EXPECT_EQ (p.rawBypass->load(), 0.0f);
}

TEST (ProcessorIdentity, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        juce::Array<Set> in, out;
        bool accepted;
    };
    // Only matching mono or stereo pairs are accepted. Mismatched pairs, surround, LCR, missing
    // buses and disabled sets are all refused.
    const Case cases[] = {
        { "mono to mono", { Set::mono() }, { Set::mono() }, true },
        { "stereo to stereo", { Set::stereo() }, { Set::stereo() }, true },
        { "stereo to mono", { Set::stereo() }, { Set::mono() }, false },
        { "mono to stereo", { Set::mono() }, { Set::stereo() }, false },
        { "5.1 to 5.1", { Set::create5point1() }, { Set::create5point1() }, false },
        { "LCR to LCR", { Set::createLCR() }, { Set::createLCR() }, false },
        { "no buses", {}, {}, false },
        { "output only", {}, { Set::stereo() }, false },
        { "disabled to disabled", { Set::disabled() }, { Set::disabled() }, false },
    };
    // One processor serves every case, because isBusesLayoutSupported only answers the question
    // and does not apply the layout.
    PX04AudioProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.in;
        layout.outputBuses = c.out;
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted) << c.name;
    }
}

TEST (ProcessorIdentity, MonoLayoutCanBeApplied)
{
    PX04AudioProcessor p;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    // setBusesLayout reports whether the layout took effect, and the input channel count then
    // drops to 1.
    ASSERT_TRUE (p.setBusesLayout (mono));
    EXPECT_EQ (p.getTotalNumInputChannels(), 1);
}

TEST (ProcessorIdentity, EditorCanBeOpenedAgain)
{
    PX04AudioProcessor p;
    for (int i = 0; i < 2; ++i)
    {
        // The processor is told the editor is going before the unique_ptr destroys it at the end
        // of each pass, so the second pass can create a fresh editor.
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        p.editorBeingDeleted (editor.get());
    }
}
