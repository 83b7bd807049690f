#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <mutex>
#include <regex>

#include "diag/StartupTrace.h"
#include "tests/diag/BlockedThread.h"
#include "tests/diag/TraceCapture.h"

using zorvdiag::StartupTrace;

namespace
{
// A log stream whose first write containing `slowText` takes `slowMs`, like a stuck disk.
struct SlowSink
{
    std::mutex mutex;
    std::string text;
    std::atomic<bool> inSlowWrite { false };
};

class SlowStream final : public juce::OutputStream
{
public:
    SlowStream (std::shared_ptr<SlowSink> s, std::string slow, int ms) : sink (std::move (s)), slowText (std::move (slow)), slowMs (ms) {}

    void flush() override {}
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return position; }

    bool write (const void* data, size_t size) override
    {
        const std::string chunk (static_cast<const char*> (data), size);

        if (slowMs > 0 && chunk.find (slowText) != std::string::npos)
        {
            sink->inSlowWrite = true;
            std::this_thread::sleep_for (std::chrono::milliseconds (std::exchange (slowMs, 0)));
        }

        const std::lock_guard<std::mutex> g (sink->mutex);
        sink->text += chunk;
        position += (juce::int64) size;
        return true;
    }

private:
    std::shared_ptr<SlowSink> sink;
    std::string slowText;
    int slowMs;
    juce::int64 position = 0;
};
}

TEST (WatchdogThread, ClosingDuringAReportLetsTheReportFinishAndEndsWithTheLastLine)
{
    auto sink = std::make_shared<SlowSink>();
    BlockedThread audio (1);

    {
        StartupTrace trace;
        trace.setLogStream (std::make_unique<SlowStream> (sink, "audio thread (last to run the plug-in)", 2300));
        trace.audioThread = audio.threadId();
        trace.blockMs = 1.0f;
        trace.lastAudioMs = trace.now();
        ASSERT_TRUE (trace.startWatchdog());

        for (int i = 0; i < 500 && ! sink->inSlowWrite; ++i)
            juce::Thread::sleep (10);

        ASSERT_TRUE (sink->inSlowWrite.load()) << "an audio stall report was being written";
        // The trace closes here, in the middle of that write, past the 2 s a stop may take.
    }

    const auto lines = TraceCapture::split (sink->text);
    ASSERT_GE (lines.size(), 3u);
    EXPECT_TRUE (std::regex_match (lines.back(), std::regex (R"( *\d+\.\d ms  trace end \(plug-in closed; trace thread took \d+\.\d ms to stop\))")))
        << lines.back();

    const auto header = std::find_if (lines.begin(), lines.end(), [] (auto& l) { return textOf (l).rfind ("audio thread (last to run the plug-in): ", 0) == 0; });
    ASSERT_NE (header, lines.end());
    EXPECT_EQ (textOf (*(header + 1)).rfind ("    seen ", 0), 0u) << "the report was written whole";

    for (auto& l : lines)
        EXPECT_TRUE (std::regex_match (l, std::regex (R"( *\d+\.\d ms  .*)"))) << l;
}

TEST (WatchdogThread, StalledMessageThreadIsSampledByTheRunningWatchdog)
{
    TraceCapture out;

    {
        StartupTrace trace;
        trace.setLogStream (out.stream());
        ASSERT_TRUE (trace.startWatchdog());

        // Answer pings for a while so that the watchdog learns the message thread...
        juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
        ASSERT_EQ (trace.messageThread(), zorvos::currentThreadId());

        // ...then stop answering, sitting in a recognisable place, and answer again.
        {
            int fds[2];
            ASSERT_EQ (::pipe (fds), 0);
            std::thread release ([&] { juce::Thread::sleep (700); [[maybe_unused]] auto n = ::write (fds[1], "x", 1); });
            kqTestRecurseThenRead (1, fds[0]);
            release.join();
            ::close (fds[0]);
            ::close (fds[1]);
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    }

    std::vector<std::string> texts;
    for (auto& l : out.lines())
        texts.push_back (textOf (l));

    std::string all;
    for (auto& t : texts)
        all += t + "\n";
    SCOPED_TRACE (all);

    // Under load an earlier, shorter stall may come first; the one that matters samples the read.
    const auto header = std::find (texts.begin(), texts.end(), "main (message) thread: 4 snapshot(s), 1 different");
    ASSERT_NE (header, texts.end());
    EXPECT_TRUE (std::regex_match (*(header - 1), std::regex (R"(STALL \d+: audio flowing, message thread not answering for \d+ ms\. Snapshots:)")))
        << *(header - 1);
    EXPECT_EQ (*(header + 1), "    seen 4x:");
    EXPECT_TRUE (std::any_of (header, texts.end(), [] (auto& t) { return t.find ("kqTestRecurseThenRead") != std::string::npos; }));
    EXPECT_EQ (texts.back().rfind ("trace end (", 0), 0u);
}
