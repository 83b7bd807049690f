/*
 * Checks the processor's startup trace. The lifecycle lines from preparation, editor creation and
 * destruction must appear in order, with "trace end" last. Ten processed blocks must leave the
 * block-timing fields at zero.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

TEST (ProcessorTrace, MarksPreparationEditorAndClosingInOrder)
{
    juce::MemoryBlock log;
    {
        auto p = std::make_unique<PX04AudioProcessor>();
        // The trace writes into log. The inner scope destroys the processor so that its closing
        // lines, through "trace end", are in the block before it is read.
        p->startupTrace->setLogStream (std::make_unique<juce::MemoryOutputStream> (log, true));
        p->prepareToPlay (44100.0, 256);
        std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
        p->editorBeingDeleted (editor.get());
        editor.reset();
    }
    juce::StringArray lines;
    lines.addLines (log.toString());
    lines.removeEmptyStrings();
    for (auto& line : lines)
        line = line.fromFirstOccurrenceOf (" ms  ", false, false);

    const juce::StringArray expected {
        "prepareToPlay 44100 Hz, block 256",
        "prepareToPlay done",
        "editor: creating",
        "editor: created",
        "closing: processor destructor starts",
        "closing: font warm-up wait",
        "closing: destructor body done (members go next; 'trace end' is the last line)",
        "trace end",
    };
    // at only moves forward, so the expected lines must come in this order. Other lines may fall
    // between them, and startsWith lets a line carry extra detail.
    int at = 0;
    for (const auto& text : expected)
    {
        while (at < lines.size() && ! lines[at].startsWith (text))
            ++at;
        EXPECT_LT (at, lines.size()) << "missing or out of order: " << text;
    }
    ASSERT_FALSE (lines.isEmpty());
    // Beyond the order check, "trace end" must be the very last line written.
    EXPECT_TRUE (lines[lines.size() - 1].startsWith ("trace end"));
}

// As shipped the trace has no watchdog, the only reader of the block timer's statistics:
// blocks then keep none.
TEST (ProcessorTrace, BlocksKeepNoTimingWithoutAWatchdog)
{
    PX04AudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int i = 0; i < 10; ++i)
        p.processBlock (buffer, midi);
    // Even after ten blocks, the block count, the last audio time and the block start all stay at
    // zero.
    EXPECT_EQ (p.startupTrace->blocks.load(), 0);
    EXPECT_EQ (p.startupTrace->lastAudioMs.load(), 0.0);
    EXPECT_EQ (p.lastBlockStart, 0);
}
