/*
 * Tests the diagnostic timers that feed a StartupTrace. TraceTimer::record writes per-block audio
 * statistics straight into the trace's atomics. The scoped TraceTimer records only while the
 * trace's watchdog runs. TracePaint keeps the longest paint it has timed, and ClosingMark and
 * PrepMark write timed lines to the trace's log stream. Each test builds a fresh trace, drives one
 * of these objects, then reads the trace's fields or the captured log.
 */
#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

#include "diag/TimingProbes.h"
#include "diag/TracePaint.h"
#include "tests/diag/TraceCapture.h"

using zorvdiag::StartupTrace;
using zorvdiag::TraceTimer;

namespace
{
// High-resolution ticks for a number of microseconds.
juce::int64 ticks (double us) { return (juce::int64) (us * (double) juce::Time::getHighResolutionTicksPerSecond() / 1.0e6); }
}

TEST (TraceTimer, KeepsTheAudioStatisticsOfEachBlock)
{
    // 480 samples at 48 kHz last 10 ms; block n starts at `start` and runs for `run` (both µs).
    struct Block { int samples; double rate; double start; double run; };
    struct Case
    {
        const char* what;
        std::vector<Block> blocks;
        float maxProcessUs, maxGapUs;
        int late, counted;
    };

    const Case cases[] = {
        { "first block has no gap",        { { 480, 48000, 1000, 3000 } },                                3000, 0, 0, 1 },
        { "exactly half is not late",      { { 480, 48000, 1000, 5000 } },                                5000, 0, 0, 1 },
        { "more than half is late",        { { 480, 48000, 1000, 5001 } },                                5001, 0, 1, 1 },
        { "block starting 2.5 ms late",    { { 480, 48000, 1000, 100 }, { 480, 48000, 13500, 100 } },     100, 2500, 0, 2 },
        { "early block leaves gap at 0",   { { 480, 48000, 1000, 100 }, { 480, 48000, 9000, 100 } },      100, 0, 0, 2 },
        { "empty block records nothing",   { { 0, 48000, 1000, 9000 } },                                  0, 0, 0, 0 },
        { "no sample rate records nothing",{ { 480, 0, 1000, 9000 } },                                    0, 0, 0, 0 },
    };

    for (auto& c : cases)
    {
        StartupTrace trace;
        // Each case starts from a start of 0, so its first block has no previous block to measure
        // a gap against.
        juce::int64 lastBlockStart = 0;

        for (auto& b : c.blocks)
            TraceTimer::record (&trace, lastBlockStart, b.samples, b.rate, ticks (b.start), ticks (b.start + b.run));

        EXPECT_FLOAT_EQ (trace.maxProcessUs.load(), c.maxProcessUs) << c.what;
        EXPECT_FLOAT_EQ (trace.maxGapUs.load(), c.maxGapUs) << c.what;
        EXPECT_EQ (trace.lateBlocks.load(), c.late) << c.what;
        EXPECT_EQ (trace.blocks.load(), c.counted) << c.what;

        // Blocks with zero samples or a zero rate are skipped entirely, so even lastBlockStart and
        // the audio thread stay untouched.
        if (c.counted == 0)
        {
            EXPECT_EQ (lastBlockStart, 0) << c.what;
            EXPECT_EQ (trace.audioThread.load(), 0u) << c.what;
            EXPECT_EQ (trace.lastAudioMs.load(), 0.0) << c.what;
        }
        else
        {
            EXPECT_EQ (lastBlockStart, ticks (c.blocks.back().start)) << c.what;
            EXPECT_EQ (trace.audioThread.load(), zorvos::currentThreadId()) << c.what;
            EXPECT_GT (trace.lastAudioMs.load(), 0.0) << c.what;
            // 480 samples / 48000 Hz × 1000 = 10 ms.
            EXPECT_FLOAT_EQ (trace.blockMs.load(), 10.0f) << c.what;
        }
    }
}

TEST (TraceTimer, WithoutATraceTouchesNothing)
{
    juce::int64 lastBlockStart = 0;
    const double rate = 48000.0;
    {
        // A null trace must leave the caller's lastBlockStart alone as well as write no
        // statistics.
        TraceTimer timer (nullptr, lastBlockStart, 480, rate);
    }
    EXPECT_EQ (lastBlockStart, 0);
}

TEST (TraceTimer, AsAScopeObjectTimesItsScopeWhileTheWatchdogRuns)
{
    StartupTrace trace;
    ASSERT_TRUE (trace.startWatchdog());
    juce::int64 lastBlockStart = 0;
    double rate = 48000.0;

    {
        TraceTimer timer (&trace, lastBlockStart, 64, rate);
        // The timer holds the rate by reference and reads it when it is destroyed, so blockMs is
        // 64 / 96000 s = 0.667 ms rather than 64 / 48000.
        rate = 96000.0; // a block that prepares the engine reads the new rate on the way out
    }

    // (The running watchdog takes the counts and maxima every 100 ms; these it only reads.)
    EXPECT_NE (lastBlockStart, 0);
    EXPECT_GT (trace.lastAudioMs.load(), 0.0);
    EXPECT_FLOAT_EQ (trace.blockMs.load(), 64.0f / 96.0f);
}

// The statistics have no reader without the watchdog (the shipped plug-in): the blocks leave
// them alone, and forget their start, so that a watchdog started later sees no gap back to them.
TEST (TraceTimer, KeepsNothingWhileNoWatchdogRuns)
{
    StartupTrace trace;
    juce::int64 lastBlockStart = 12345;
    const double rate = 48000.0;
    {
        TraceTimer timer (&trace, lastBlockStart, 480, rate);
    }
    EXPECT_EQ (trace.blocks.load(), 0);
    EXPECT_EQ (trace.lastAudioMs.load(), 0.0);
    EXPECT_EQ (lastBlockStart, 0);

    ASSERT_TRUE (trace.startWatchdog());
    {
        TraceTimer timer (&trace, lastBlockStart, 480, rate);
    }
    EXPECT_NE (lastBlockStart, 0);
    EXPECT_GT (trace.lastAudioMs.load(), 0.0);
    EXPECT_EQ (trace.maxGapUs.load(), 0.0f) << "the first timed block has no previous one";
}

TEST (TracePaint, KeepsTheLongestPaint)
{
    double target = 0.0;
    {
        px04ui::TracePaint paint (target);
        // The 2 ms bound sits below the 3 ms sleep, allowing for timer granularity.
        juce::Thread::sleep (3);
    }
    const auto first = target;
    EXPECT_GE (first, 2.0);

    {
        px04ui::TracePaint faster (target);
    }
    // An exact equality check: the shorter paint must not overwrite the stored value at all.
    EXPECT_EQ (target, first) << "a faster later paint leaves the maximum";
}

TEST (ClosingAndPrepMarks, WriteTheirLines)
{
    TraceCapture out;

    {
        StartupTrace trace;
        trace.setLogStream (out.stream());

        zorvdiag::ClosingMark closingMark (&trace);
        juce::Thread::sleep (2);
        closingMark ("font warm-up wait");
        closingMark ("next step");

        try
        {
            // PrepMark writes its line from its destructor, so leaving the scope through the
            // exception still logs it.
            zorvdiag::PrepMark prep (&trace);
            throw std::runtime_error ("left by an exception");
        }
        catch (const std::exception&) {}

        // With a null trace the call writes nothing, which keeps the expected line count at four.
        zorvdiag::ClosingMark withoutTrace (nullptr);
        withoutTrace ("nothing to mark");
    }

    const auto lines = out.lines();
    // The four lines are the two closing marks, the prep line, and "trace end", which the trace
    // writes when it is destroyed at the end of the scope above.
    ASSERT_EQ (lines.size(), 4u);

    std::smatch m;
    const auto first = textOf (lines[0]);
    ASSERT_TRUE (std::regex_match (first, m, std::regex (R"(closing: font warm-up wait (\d+\.\d) ms)"))) << lines[0];
    // The first mark's time includes the 2 ms sleep since the ClosingMark was built; 1.5 allows
    // for clock rounding.
    EXPECT_GE (std::stod (m[1]), 1.5);
    EXPECT_TRUE (std::regex_match (textOf (lines[1]), std::regex (R"(closing: next step \d+\.\d ms)"))) << lines[1];
    EXPECT_EQ (textOf (lines[2]), "prepareToPlay done");
    EXPECT_EQ (textOf (lines[3]).rfind ("trace end", 0), 0u);
}
