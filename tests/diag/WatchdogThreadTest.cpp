/*
 * Checks that the watchdog's stall reports reach the log whole and that the log always ends on its
 * trace-end line. The first test gives the trace a log stream whose write of the audio report
 * sleeps for seconds, then ends the trace's scope during that write and inspects what was logged.
 * The second test keeps the message loop answering until the watchdog knows the message thread. It
 * then parks that thread in kqTestRecurseThenRead, blocked on a pipe, while a helper thread waits
 * for a report sampling it and then writes the byte that frees it.
 */
#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <mutex>
#include <regex>

#include "diag/StartupTrace.h"
#include "tests/diag/BlockedThread.h"
#include "tests/diag/TraceCapture.h"
#include "tests/diag/WaitUntil.h"

using zorvdiag::StartupTrace;

namespace
{
// A log stream whose first write containing `slowText` takes `slowMs`, like a stuck disk.
struct SlowSink
{
    std::mutex mutex;
    std::string text;
    // Set before the sleep starts, so the test can tell that the slow write is under way and close
    // the trace in the middle of it.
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
            // std::exchange zeroes slowMs, so only the first matching chunk sleeps and every later
            // write, the trace-end line included, goes straight through.
            std::this_thread::sleep_for (std::chrono::milliseconds (std::exchange (slowMs, 0)));
        }

        // The lock is taken after the sleep, so the delay never holds the mutex.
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

        // Waiting here guarantees that the scope below ends only once the slow write has begun.
        ASSERT_TRUE (waitUntil ([&] { return sink->inSlowWrite.load(); })) << "an audio stall report was being written";
        // The trace closes here, in the middle of that write, past the 2 s a stop may take.
    }

    const auto lines = TraceCapture::split (sink->text);
    ASSERT_GE (lines.size(), 3u);
    // The last line must be the trace-end line, timestamped like every other line, e.g. "  812.4
    // ms  trace end (plug-in closed; trace thread took 2301.7 ms to stop)".
    EXPECT_TRUE (std::regex_match (lines.back(), std::regex (R"( *\d+\.\d ms  trace end \(plug-in closed; trace thread took \d+\.\d ms to stop\))")))
        << lines.back();

    const auto header = std::find_if (lines.begin(), lines.end(), [] (auto& l) { return textOf (l).rfind ("audio thread (last to run the plug-in): ", 0) == 0; });
    ASSERT_NE (header, lines.end());
    // A header followed directly by its "    seen " line shows that the report's body was written
    // after its header and was not cut off by the close.
    EXPECT_EQ (textOf (*(header + 1)).rfind ("    seen ", 0), 0u) << "the report was written whole";

    for (auto& l : lines)
        EXPECT_TRUE (std::regex_match (l, std::regex (R"( *\d+\.\d ms  .*)"))) << l;
}

namespace
{
// Where, from line `from` on, a report shows the message thread in kqTestRecurseThenRead
// in all four snapshots: the index of its header line, or npos.
size_t cleanReportOfTheRead (const std::vector<std::string>& texts, size_t from)
{
    // Only a header reporting exactly four snapshots with one different counts; any other line is
    // skipped.
    for (size_t i = from; i < texts.size(); ++i)
    {
        if (texts[i] != "main (message) thread: 4 snapshot(s), 1 different")
            continue;

        // Walks the indented lines (four leading spaces) under the header and stops at the first
        // line that is not indented, so a function name is only matched inside that report.
        for (size_t k = i + 1; k < texts.size() && texts[k].rfind ("    ", 0) == 0; ++k)
            if (texts[k].find ("kqTestRecurseThenRead") != std::string::npos)
                return i;
    }

    return std::string::npos;
}

std::vector<std::string> textsOf (const std::string& text)
{
    std::vector<std::string> texts;

    for (auto& l : TraceCapture::split (text))
        texts.push_back (textOf (l));

    return texts;
}
}

TEST (WatchdogThread, StalledMessageThreadIsSampledByTheRunningWatchdog)
{
    TraceCapture out;
    // Written by the release thread; reports before this line index are ignored, so an earlier,
    // shorter stall cannot pass for the report of the read.
    std::atomic<size_t> linesBeforeTheRead { 0 };

    {
        StartupTrace trace;
        trace.setLogStream (out.stream());
        ASSERT_TRUE (trace.startWatchdog());

        // Answer pings until the watchdog has learnt the message thread...
        const auto self = zorvos::currentThreadId();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return trace.messageThread() == self; }));

        // ...then stop answering, sitting in a recognisable place, until a report taken while
        // this thread sat there is written. An earlier, shorter stall may be reported first.
        int fds[2];
        // The read end blocks kqTestRecurseThenRead until the release thread writes one byte.
        ASSERT_EQ (::pipe (fds), 0);
        std::atomic<bool> sampled { false };

        std::thread release ([&]
        {
            waitUntilInRead (self, fds[0]);
            linesBeforeTheRead = TraceCapture::split (out.textWhileRunning (trace)).size();
            sampled = waitUntil ([&] { return cleanReportOfTheRead (textsOf (out.textWhileRunning (trace)), linesBeforeTheRead) != std::string::npos; });
            // The byte is written whether or not a report was found, so the read always returns
            // and the join below cannot hang.
            [[maybe_unused]] auto n = ::write (fds[1], "x", 1);
        });

        kqTestRecurseThenRead (1, fds[0]);
        // Joined before the descriptors are closed, because the release thread still uses both
        // ends.
        release.join();
        ::close (fds[0]);
        ::close (fds[1]);
        EXPECT_TRUE (sampled.load()) << "no report sampled the stalled thread in time";
    }

    const auto texts = textsOf (out.text());
    std::string all;
    for (auto& t : texts)
        all += t + "\n";
    // Puts the whole trace text into any failure message below.
    SCOPED_TRACE (all);

    const auto header = cleanReportOfTheRead (texts, linesBeforeTheRead);
    ASSERT_NE (header, std::string::npos);
    // The line above the header is read next, so the header cannot be the first line.
    ASSERT_GT (header, 0u);
    EXPECT_TRUE (std::regex_match (texts[header - 1], std::regex (R"(STALL \d+: audio flowing, message thread not answering for \d+ ms\. Snapshots:)")))
        << texts[header - 1];
    // All four snapshots were the same stack, taken while the thread sat in the read.
    EXPECT_EQ (texts[header + 1], "    seen 4x:");
    EXPECT_EQ (texts.back().rfind ("trace end (", 0), 0u);
}
