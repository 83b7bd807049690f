#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <regex>
#include <set>

#include "diag/StartupTrace.h"
#include "diag/Watchdog.h"
#include "tests/diag/BlockedThread.h"
#include "tests/support/CaseName.h"
#include "tests/diag/TraceCapture.h"
#include "tests/diag/WaitUntil.h"

using zorvdiag::StartupTrace;
using zorvdiag::Watchdog;

namespace
{
// A trace on a hand-moved clock, its output, and the loop's steps driven from the test
// (the test's thread is the message thread, so pings are answered only when it says so).
struct WatchdogFixture : ::testing::Test
{
    TraceCapture out;
    std::unique_ptr<StartupTrace> trace;
    std::unique_ptr<Watchdog> watchdog;

    void SetUp() override
    {
        FakeClock::nowMs = 1000.0;
        trace = std::make_unique<StartupTrace> (&FakeClock::read);
        trace->setLogStream (out.stream());
        watchdog = std::make_unique<Watchdog> (*trace, [] { return false; });
    }

    void TearDown() override
    {
        watchdog.reset();
        answerPings(); // pings still queued must find the trace gone and do nothing
        trace.reset();
    }

    // Runs the message loop until everything posted so far has run (the queue is first in,
    // first out, so a marker posted now runs after every ping before it).
    static void answerPings()
    {
        auto done = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([done] { *done = true; });

        for (int i = 0; i < 2000 && ! done->load(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    // One pass of the loop at trace time t (ms since the trace started).
    void stepAt (double t, bool answer = true)
    {
        FakeClock::nowMs = 1000.0 + t;
        watchdog->check();

        if (answer)
            answerPings();

        watchdog->afterWait();
    }

    void audioBlockAt (double t, float blockMs)
    {
        trace->lastAudioMs = 1000.0 + t;
        trace->blockMs = blockMs;
    }

    std::vector<std::string> texts()
    {
        std::vector<std::string> result;

        for (auto& l : out.lines())
            result.push_back (textOf (l));

        return result;
    }

    std::vector<std::string> textsStartingWith (const std::string& prefix)
    {
        std::vector<std::string> result;

        for (auto& t : texts())
            if (t.rfind (prefix, 0) == 0)
                result.push_back (t);

        return result;
    }
};

const std::regex statusShape (R"((S|SLOW) audio_ms \d+\.\d{3} late \d+ gap_ms \d+\.\d{2} msg_ms (-|\d+\.\d) blocks \d+)");
}

TEST_F (WatchdogFixture, StatusEveryPeriodThenAnnouncementThenHeartbeatOrSlowOnly)
{
    for (double t = 0; t <= 300; t += 10)
        stepAt (t);

    auto lines = texts();
    ASSERT_EQ (lines.size(), 3u) << "one status line per 100 ms";
    EXPECT_EQ (lines[0], "S audio_ms 0.000 late 0 gap_ms 0.00 msg_ms 0.0 blocks 0");

    for (auto& l : lines)
        EXPECT_TRUE (std::regex_match (l, statusShape)) << l;

    // At 20 s the announcement, then silence while nothing is slow...
    for (double t = 19990; t < 29950; t += 50)
        stepAt (t);

    lines = texts();
    ASSERT_EQ (lines.size(), 5u);
    EXPECT_EQ (lines[3], "S audio_ms 0.000 late 0 gap_ms 0.00 msg_ms 0.0 blocks 0") << "the period that was open when time jumped";
    EXPECT_EQ (lines[4], Watchdog::announcement);

    // ...a heartbeat 10 s after the announcement...
    for (double t = 29950; t <= 30100; t += 50)
        stepAt (t);

    lines = texts();
    ASSERT_EQ (lines.size(), 6u);
    EXPECT_EQ (lines[5], "S audio_ms 0.000 late 0 gap_ms 0.00 msg_ms 0.0 blocks 0");

    // ...and a line for a slow period, with the statistics it took and reset.
    trace->lateBlocks = 2;
    trace->blocks = 7;
    trace->maxProcessUs = 6123.0f;
    trace->maxGapUs = 2500.0f;

    for (double t = 30150; t <= 30400; t += 50)
        stepAt (t);

    lines = texts();
    ASSERT_EQ (lines.size(), 7u);
    EXPECT_EQ (lines[6], "SLOW audio_ms 6.123 late 2 gap_ms 2.50 msg_ms 0.0 blocks 7");
    EXPECT_EQ (trace->blocks.load(), 0);
    EXPECT_EQ (trace->maxGapUs.load(), 0.0f);
}

namespace
{
// After the announcement a period writes a line only when something in it was slow. Each
// case acts within the period from 20000 to 20100 ms of trace time; the step at 20000 has
// announced, sent a ping that was answered at once and closed the period before.
struct SlowCase
{
    const char* what;
    void (*period) (WatchdogFixture&);
    const char* expected; // the status line, or null for none
};

void PrintTo (const SlowCase& c, std::ostream* os) { *os << c.what; }

std::string slowCaseName (const ::testing::TestParamInfo<SlowCase>& info) { return kqtest::caseName (info.param.what); }

class SlowPeriod : public WatchdogFixture, public ::testing::WithParamInterface<SlowCase> {};

// The ping sent at 20010 is answered after `ms`, between two steps of the loop.
void answerAfter (WatchdogFixture& f, double ms)
{
    f.stepAt (20010, false);
    FakeClock::nowMs = 1000.0 + 20010 + ms;
    WatchdogFixture::answerPings();
    f.stepAt (20060);
}
}

TEST_P (SlowPeriod, WritesAStatusLineOnlyWhenSomethingWasSlow)
{
    stepAt (20000);
    ASSERT_EQ (texts(), std::vector<std::string> { Watchdog::announcement });

    GetParam().period (*this);
    stepAt (20100);

    std::vector<std::string> status;

    for (auto& t : texts())
        if (std::regex_match (t, statusShape))
            status.push_back (t);

    EXPECT_EQ (status, GetParam().expected != nullptr ? std::vector<std::string> { GetParam().expected } : std::vector<std::string> {});
}

INSTANTIATE_TEST_SUITE_P (
    Watchdog, SlowPeriod,
    ::testing::Values (
        SlowCase { "message thread answered after 45 ms", [] (WatchdogFixture& f) { answerAfter (f, 45.0); },
                   "SLOW audio_ms 0.000 late 0 gap_ms 0.00 msg_ms 45.0 blocks 0" },
        SlowCase { "ping still waiting for 90 ms at the end of the period", [] (WatchdogFixture& f) { f.stepAt (20010, false); },
                   "SLOW audio_ms 0.000 late 0 gap_ms 0.00 msg_ms 90.0 blocks 0" },
        SlowCase { "block that took more than half its duration",
                   [] (WatchdogFixture& f) { f.trace->lateBlocks = 1; f.trace->blocks = 3; f.trace->maxProcessUs = 6000.0f; },
                   "SLOW audio_ms 6.000 late 1 gap_ms 0.00 msg_ms 0.0 blocks 3" },
        SlowCase { "block that started more than 2 ms late", [] (WatchdogFixture& f) { f.trace->maxGapUs = 2010.0f; },
                   "SLOW audio_ms 0.000 late 0 gap_ms 2.01 msg_ms 0.0 blocks 0" },
        SlowCase { "an answer after exactly 20 ms and a block exactly 2 ms late are not slow",
                   [] (WatchdogFixture& f) { answerAfter (f, 20.0); f.trace->maxGapUs = 2000.0f; }, nullptr }),
    slowCaseName);

TEST_F (WatchdogFixture, FirstPeriodOfALateStartWritesADashForTheMessageWait)
{
    stepAt (250);
    EXPECT_EQ (texts(), std::vector<std::string> { "S audio_ms 0.000 late 0 gap_ms 0.00 msg_ms - blocks 0" });
}

TEST_F (WatchdogFixture, StalledMessageThreadIsReportedAndEndsWhenItAnswers)
{
    BlockedThread audio (1); // known, but audio never stalls here: its stack stays out of the report
    trace->audioThread = audio.threadId();

    stepAt (0);
    stepAt (10);
    const auto mainThread = trace->messageThread();
    EXPECT_EQ (mainThread, zorvos::currentThreadId()) << "the ping records the message thread";

    stepAt (20, false);
    stepAt (50, false);
    stepAt (60);
    EXPECT_TRUE (textsStartingWith ("STALL 1 over").empty()) << "answered only after this step's check";
    stepAt (70);

    const auto lines = texts();
    const auto stall = std::find (lines.begin(), lines.end(), "STALL 1: audio flowing, message thread not answering for 30 ms. Snapshots:");
    ASSERT_NE (stall, lines.end());
    // The message thread is this test's thread, which the sampler never samples.
    EXPECT_EQ (*(stall + 1), "main (message) thread: 0 snapshot(s), 0 different");
    EXPECT_EQ (textsStartingWith ("STALL 1 over"), std::vector<std::string> { "STALL 1 over (message thread answering again)" });
    EXPECT_TRUE (textsStartingWith ("audio thread").empty()) << "a message-only stall samples no audio thread";
}

TEST_F (WatchdogFixture, StalledAudioFeedIsReportedWithTheAudioThreadsStack)
{
    BlockedThread audio (1);
    trace->audioThread = audio.threadId();

    stepAt (0);
    audioBlockAt (100, 10.0f);
    stepAt (105);
    stepAt (150); // 50 ms since the last block, which lasts 10 ms

    auto lines = texts();
    const auto stall = std::find (lines.begin(), lines.end(), "STALL 1: audio stopped 50 ms ago, message thread answering. Snapshots:");
    ASSERT_NE (stall, lines.end());

    const auto header = std::find (lines.begin(), lines.end(), "audio thread (last to run the plug-in): 4 snapshot(s), 1 different");
    ASSERT_NE (header, lines.end());
    EXPECT_EQ (*(header + 1), "    seen 4x:");
    EXPECT_TRUE (std::any_of (header, lines.end(), [] (auto& l) { return l.find ("kqTestRecurseThenRead") != std::string::npos; }));
    EXPECT_TRUE (textsStartingWith ("STALL 1 over").empty());

    // Snapshot lines share one stamp.
    std::set<std::string> stamps;
    for (auto& l : out.lines())
        if (l.find ("snapshot(s)") != std::string::npos || l.find ("seen ") != std::string::npos)
            stamps.insert (l.substr (0, 13));
    EXPECT_EQ (stamps.size(), 1u);

    audioBlockAt (200, 10.0f);
    stepAt (205);
    EXPECT_EQ (textsStartingWith ("STALL 1 over"), std::vector<std::string> { "STALL 1 over (audio is back)" });
}

TEST_F (WatchdogFixture, AudioThatStopsForGoodIsReportedEveryHalfSecondUntilTwoSeconds)
{
    stepAt (0);
    audioBlockAt (5, 10.0f);

    for (double t = 10; t <= 6000; t += 100)
        stepAt (t);

    const std::vector<std::string> expected {
        "STALL 1: audio stopped 105 ms ago, message thread answering. Snapshots:",
        "STALL 2: audio stopped 705 ms ago, message thread answering. Snapshots:",
        "STALL 3: audio stopped 1305 ms ago, message thread answering. Snapshots:",
        "STALL 4: audio stopped 1905 ms ago, message thread answering. Snapshots:",
    };
    EXPECT_EQ (textsStartingWith ("STALL"), expected);
}

TEST_F (WatchdogFixture, ShortBlocksStallAndRecoverInTheSameStep)
{
    stepAt (0);
    audioBlockAt (10, 5.0f);
    stepAt (12);
    stepAt (40); // 30 ms: more than 5 + 20, less than 40

    const std::vector<std::string> expected {
        "STALL 1: audio stopped 30 ms ago, message thread answering. Snapshots:",
        "STALL 1 over (audio is back)",
    };
    EXPECT_EQ (textsStartingWith ("STALL"), expected);
}

TEST_F (WatchdogFixture, NoAudioEverMeansNoAudioStall)
{
    for (double t = 0; t <= 3000; t += 50)
        stepAt (t);

    EXPECT_TRUE (textsStartingWith ("STALL").empty());

    for (auto& l : textsStartingWith ("S "))
        EXPECT_TRUE (l.find (" late 0 ") != std::string::npos && l.find (" blocks 0") != std::string::npos) << l;
}

TEST_F (WatchdogFixture, NeverAnsweredMessageThreadGivesAtMostThirtyReportsWithoutSnapshots)
{
    for (double t = 0; t < 20000; t += 100)
        stepAt (t, false);

    const auto stalls = textsStartingWith ("STALL");
    ASSERT_EQ (stalls.size(), 30u);
    EXPECT_EQ (stalls.front(), "STALL 1: audio flowing, message thread not answering for 100 ms. Snapshots:");
    EXPECT_EQ (stalls.back().rfind ("STALL 30: audio flowing, message thread not answering for ", 0), 0u);
    EXPECT_TRUE (textsStartingWith ("main (message) thread").empty()) << "no message thread known yet";

    const auto slow = textsStartingWith ("SLOW ");
    EXPECT_TRUE (slow.empty()) << "not yet announced";
}

TEST (WatchdogPing, AnsweredAfterTheTraceIsGoneWritesOnlyIntoItsOwnBlock)
{
    auto trace = std::make_unique<StartupTrace>();
    auto watchdog = std::make_unique<Watchdog> (*trace, [] { return false; });
    watchdog->check(); // posts a ping that stays queued

    const auto shared = trace->shared;
    watchdog.reset();
    trace.reset();
    EXPECT_EQ (shared.use_count(), 2) << "the queued ping holds the block";

    EXPECT_TRUE (runMessageLoopUntil ([&] { return shared.use_count() == 1; })) << "the ping ran and let go";
    EXPECT_FALSE (shared->alive.load());
    EXPECT_EQ (shared->messageThread.load(), 0u) << "a ping for a closed trace writes nothing";
}
