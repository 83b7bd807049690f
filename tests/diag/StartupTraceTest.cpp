/*
 * Tests the startup trace's text log: the timestamp format, the exact lines written to an attached
 * stream, and how the trace behaves with no stream, with several writing threads, and with its
 * watchdog thread running. Stamps are milliseconds since the trace was made, read from FakeClock
 * where a test sets the time itself. An attached trace writes a "trace end" line as it is
 * destroyed, so each test lets the trace leave its scope before reading the captured text.
 */
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "diag/StartupTrace.h"
#include "tests/diag/TraceCapture.h"

using zorvdiag::StartupTrace;

// The value is rounded to one decimal, right-aligned in eight characters and followed by " ms  ";
// 12.06 rounds to 12.1, and from a million ms on the number is not cut but widens the stamp.
TEST (StartupTraceStamp, IsOneDecimalRightAlignedInEightCharacters)
{
    struct Case { double ms; const char* expected; };
    const Case cases[] = {
        { 0.0,        "     0.0 ms  " },
        { 812.4,      "   812.4 ms  " },
        { 12.06,      "    12.1 ms  " },
        { 999999.9,   "999999.9 ms  " },
        { 1000000.0,  "1000000.0 ms  " }, // from 1000 s on the stamp grows
        { 12345678.9, "12345678.9 ms  " },
    };

    for (auto& c : cases)
        EXPECT_EQ (StartupTrace::stamp (c.ms).toStdString(), c.expected) << c.ms;
}

TEST (StartupTrace, WritesExactLinesWithBareLineFeedsAndNoTerminator)
{
    TraceCapture out;
    // The clock reads 5000 when the trace is made, so marks at 5812.4 and 5900 are stamped 812.4
    // and 900.0 ms.
    FakeClock::nowMs = 5000.0;

    {
        StartupTrace trace (&FakeClock::read);
        trace.setLogStream (out.stream());
        FakeClock::nowMs = 5812.4;
        trace.mark ("processor: constructed");
        FakeClock::nowMs = 5900.0;
        // The UTF-8 bytes come out unchanged; every line ends in a lone line feed, and the trace
        // end line, stamped with the last clock reading, closes the text.
        trace.mark (juce::String::fromUTF8 ("editor: \xe2\x88\x92" "3 dB"));
    }

    EXPECT_EQ (out.text(),
               "   812.4 ms  processor: constructed\n"
               "   900.0 ms  editor: \xe2\x88\x92" "3 dB\n"
               "   900.0 ms  trace end (plug-in closed; trace thread took 0.0 ms to stop)\n");
}

// Marks made before a stream is set or after it is cleared to nullptr are not written, and with no
// stream at destruction the trace end line is missing too, leaving one line.
TEST (StartupTrace, DropsMarksWhileNoStreamIsAttached)
{
    TraceCapture out;
    FakeClock::nowMs = 100.0;

    {
        StartupTrace trace (&FakeClock::read);
        trace.mark ("before the stream");
        trace.setLogStream (out.stream());
        trace.mark ("after the stream");
        trace.setLogStream (nullptr);
        trace.mark ("after detaching");
    }

    const auto lines = out.lines();
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (textOf (lines[0]), "after the stream");
}

TEST (StartupTrace, WithoutStreamOrThreadDestroysQuietly)
{
    // The processor's own configuration: no stream, thread never started.
    auto trace = std::make_unique<StartupTrace>();
    // Marks with no stream attached are dropped.
    trace->mark ("processor: constructed");
    // messageThread is 0 in this configuration.
    EXPECT_EQ (trace->messageThread(), 0u);
    trace.reset();
}

// Four threads write 250 marks each at once; every line must be whole and match the pattern, each
// thread's line numbers must rise in order, and the trace end line comes last.
TEST (StartupTrace, LinesFromManyThreadsNeverInterleave)
{
    TraceCapture out;
    constexpr int threads = 4, perThread = 250;

    {
        StartupTrace trace;
        trace.setLogStream (out.stream());
        std::vector<std::thread> pool;

        for (int t = 0; t < threads; ++t)
            pool.emplace_back ([&trace, t]
            {
                for (int i = 0; i < perThread; ++i)
                    trace.mark ("thread " + juce::String (t) + " line " + juce::String (i) + " of a somewhat longer text");
            });

        for (auto& th : pool)
            th.join();
    }

    const auto lines = out.lines();
    // One extra line for the trace end.
    ASSERT_EQ (lines.size(), (size_t) (threads * perThread + 1));

    const std::regex shape (R"( *\d+\.\d ms  thread (\d) line (\d+) of a somewhat longer text)");
    std::vector<int> nextOf (threads, 0);

    for (size_t i = 0; i + 1 < lines.size(); ++i)
    {
        std::smatch m;
        ASSERT_TRUE (std::regex_match (lines[i], m, shape)) << lines[i];
        const int t = std::stoi (m[1]);
        // nextOf holds, for each thread, the next line number expected from it.
        EXPECT_EQ (std::stoi (m[2]), nextOf[(size_t) t]++) << "lines of one thread keep their order";
    }

    EXPECT_EQ (textOf (lines.back()).rfind ("trace end (plug-in closed; trace thread took ", 0), 0u);
}

// With the watchdog started and given 30 ms to run, the trace end line still comes last and
// reports how long that thread took to stop; the text holds no NUL or carriage return.
TEST (StartupTrace, TraceEndIsTheLastLineAfterTheWatchdogRan)
{
    TraceCapture out;

    {
        StartupTrace trace;
        trace.setLogStream (out.stream());
        ASSERT_TRUE (trace.startWatchdog());
        juce::Thread::sleep (30);
        trace.mark ("closing");
    }

    const auto lines = out.lines();
    ASSERT_FALSE (lines.empty());
    EXPECT_TRUE (std::regex_match (lines.back(), std::regex (R"( *\d+\.\d ms  trace end \(plug-in closed; trace thread took \d+\.\d ms to stop\))")))
        << lines.back();
    EXPECT_EQ (out.text().find ('\0'), std::string::npos);
    EXPECT_EQ (out.text().find ('\r'), std::string::npos);
}
