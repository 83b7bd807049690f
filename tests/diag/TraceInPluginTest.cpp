#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <regex>

#include "processor/PluginProcessor.h"
#include "tests/diag/TraceCapture.h"
#include "tests/diag/WaitUntil.h"

namespace
{
bool anyMatches (const std::vector<std::string>& texts, const char* pattern)
{
    const std::regex re (pattern);
    return std::any_of (texts.begin(), texts.end(), [&] (auto& t) { return std::regex_match (t, re); });
}
}

TEST (TraceInPlugin, ProcessorTraceIsQuietAsBuiltAndReportsWhenSwitchedOn)
{
    TraceCapture out;

    {
        auto processor = std::make_unique<PX04AudioProcessor>();
        auto& trace = *processor->startupTrace;

        // As the plug-in ships: no stream, no watchdog.
        EXPECT_EQ (trace.logStream, nullptr);
        EXPECT_FALSE (trace.watchdogRunning());

        // Switched on for diagnosis.
        trace.setLogStream (out.stream());
        ASSERT_TRUE (trace.startWatchdog());

        processor->prepareToPlay (48000.0, 480);
        juce::AudioBuffer<float> buffer (2, 480);
        juce::MidiBuffer midi;

        for (int i = 0; i < 20; ++i)
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }

        // The host stops the transport: blocks stop arriving, the message thread keeps
        // answering, and the watchdog reports the stalled audio with the audio thread's stack.
        // A report held off by an earlier one may come late; should audio count as stopped
        // for good (2 s) before, one more block starts the stall again.
        const auto reported = [&]
        {
            const auto text = out.textWhileRunning (trace);
            return std::regex_search (text, std::regex (R"(STALL \d+: audio stopped)"))
                && text.find ("audio thread (last to run the plug-in): ") != std::string::npos;
        };

        bool stallReported = false;

        for (int round = 0; round < 10 && ! stallReported; ++round)
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
            stallReported = runMessageLoopUntil (reported, 1500);
        }

        EXPECT_TRUE (stallReported);
    }

    std::vector<std::string> texts;
    std::string all;

    for (auto& l : out.lines())
    {
        texts.push_back (textOf (l));
        all += l + "\n";
    }

    SCOPED_TRACE (all);
    EXPECT_TRUE (anyMatches (texts, R"(prepareToPlay 48000(\.0*)? Hz, block 480)"));
    EXPECT_TRUE (anyMatches (texts, R"(prepareToPlay done)"));
    EXPECT_TRUE (anyMatches (texts, R"(S audio_ms \d+\.\d{3} late \d+ gap_ms \d+\.\d{2} msg_ms (-|\d+\.\d) blocks [1-9]\d*)")) << "blocks were counted";
    EXPECT_TRUE (anyMatches (texts, R"(STALL \d+: audio stopped \d+ ms ago, message thread (answering|not answering for \d+ ms)\. Snapshots:)"));
    EXPECT_TRUE (anyMatches (texts, R"(audio thread \(last to run the plug-in\): [1-4] snapshot\(s\), [1-4] different)"));
    EXPECT_TRUE (anyMatches (texts, R"(closing: processor destructor starts)"));
    EXPECT_TRUE (anyMatches (texts, R"(closing: destructor body done \(members go next; 'trace end' is the last line\))"));
    ASSERT_FALSE (texts.empty());
    EXPECT_TRUE (std::regex_match (texts.back(), std::regex (R"(trace end \(plug-in closed; trace thread took \d+\.\d ms to stop\))")));
}
