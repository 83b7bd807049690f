/*
 * Tests the stack sampler's text report and the address naming it uses. Most cases park a worker
 * with BlockedThread at a known call depth inside read(), ask describe for some snapshots under a
 * label, and check the returned lines: a header with snapshot and distinct-stack counts, a "seen
 * Nx" group line, then one numbered frame per line. Threads that cannot be sampled, have exited or
 * block the signal give only the header or a noAnswer result, and a stop predicate can cut the
 * report short.
 */
#include <gtest/gtest.h>

#include <regex>

#include "diag/StackSampler.h"
#include "platform/ThreadSampler.h"
#include "tests/diag/BlockedThread.h"
#include "tests/diag/SamplerPrinting.h"

using zorvstall::describe;

namespace
{
// An empty std::function, handed to describe wherever a test lets the report run to its end.
const std::function<bool()> noStop;

// Converts describe's juce::StringArray to standard strings so that gtest can compare and print
// whole vectors.
std::vector<std::string> asStrings (const juce::StringArray& lines)
{
    std::vector<std::string> out;

    for (auto& l : lines)
        out.push_back (l.toStdString());

    return out;
}

// True when any line holds `part` anywhere, for frames whose position in the stack is not fixed.
bool anyLineContains (const std::vector<std::string>& lines, const std::string& part)
{
    return std::any_of (lines.begin(), lines.end(), [&] (auto& l) { return l.find (part) != std::string::npos; });
}

// Not exported: dladdr finds its module but no symbol for it.
__attribute__ ((noinline)) int hiddenFunction (int x)
{
    // The empty asm with a memory clobber keeps the body from being folded into its callers, so
    // the address used below points into real code of this function.
    asm volatile ("" ::: "memory");
    return x * 3 + 1;
}
}

// Exported under its plain name, so that dladdr names it.
extern "C" int kqTestExportedFunction (int x);
// C linkage and default visibility give dladdr an exported, unmangled name to report for addresses
// inside this body.
extern "C" __attribute__ ((visibility ("default"), noinline)) int kqTestExportedFunction (int x)
{
    asm volatile ("" ::: "memory");
    return x * 2 + 1;
}

// Depth 2 adds two recursive calls above the base call; a thread parked in read() does not move,
// so all four snapshots are one stack.
TEST (StackSampler, ThreadSittingInReadGivesFourSnapshotsOfOneStack)
{
    BlockedThread blocked (2);
    ASSERT_TRUE (blocked.isInRead());
    const auto lines = asStrings (describe (blocked.threadId(), 4, 15, "worker", noStop));

    // Asserted first so the indexing below stays in range.
    ASSERT_GE (lines.size(), 4u);
    EXPECT_EQ (lines[0], "worker: 4 snapshot(s), 1 different");
    EXPECT_EQ (lines[1], "    seen 4x:");
    EXPECT_EQ (lines[2].rfind ("       0  ", 0), 0u) << lines[2];
    EXPECT_TRUE (anyLineContains (lines, "kq_diag_tests  kqTestRecurseThenRead +")) << "the walk reaches the test's own frames";

    // From the first frame line on, each line is the frame index right-aligned in eight columns,
    // two spaces, then text not starting with a space; frame 0 gives seven spaces, "0", two
    // spaces.
    for (size_t i = 2; i < lines.size(); ++i)
        EXPECT_TRUE (std::regex_match (lines[i], std::regex (R"(      [ \d]\d  \S.*)"))) << lines[i];
}

// A 70-deep recursion is more than the cap, so exactly 48 frame lines follow the two header lines;
// frames 9 and 10 show the index widening within the same columns, and the last kept frame is
// still inside the recursion.
TEST (StackSampler, DeepStackIsCutAtFortyEightEntries)
{
    BlockedThread blocked (70);
    ASSERT_TRUE (blocked.isInRead());
    const auto lines = asStrings (describe (blocked.threadId(), 2, 5, "deep", noStop));

    ASSERT_EQ (lines.size(), 2u + 48u);
    EXPECT_EQ (lines[0], "deep: 2 snapshot(s), 1 different");
    EXPECT_EQ (lines[2 + 9].substr (0, 10), "       9  ");
    EXPECT_EQ (lines[2 + 10].substr (0, 10), "      10  ");
    EXPECT_EQ (lines.back().substr (0, 10), "      47  ");
    EXPECT_TRUE (lines.back().find ("kqTestRecurseThenRead") != std::string::npos) << lines.back();
}

// Neither id 0 nor the thread calling describe yields a snapshot, so the report is just the header
// with both counts at zero.
TEST (StackSampler, ThreadsThatCannotBeSampledGiveTheBareHeader)
{
    struct Case { const char* what; zorvos::ThreadId thread; };
    const Case cases[] = {
        { "no thread", 0 },
        { "the calling thread", zorvos::currentThreadId() },
    };

    for (auto& c : cases)
        EXPECT_EQ (asStrings (describe (c.thread, 4, 15, "t", noStop)), std::vector<std::string> { "t: 0 snapshot(s), 0 different" }) << c.what;
}

TEST (StackSampler, ThreadThatHasExitedIsSkipped)
{
    std::atomic<zorvos::ThreadId> id { 0 };
    // The id is stored by the worker and read only after join, so it names a thread that has
    // already finished.
    std::thread ([&] { id = zorvos::currentThreadId(); }).join();

    // Right after join the kernel may still take a signal for the thread, which then never
    // answers; a little later the thread is gone.
    zorvos::ThreadSampler sampler;
    zorvos::StackCapture capture;
    const auto result = sampler.sample (id, capture, 50);
    // Either outcome is accepted because of that race; in both, nothing is captured and describe
    // gives only the header.
    EXPECT_TRUE (result == zorvos::SampleResult::gone || result == zorvos::SampleResult::noAnswer)
        << ::testing::PrintToString (result);
    EXPECT_EQ (capture.count, 0);
    EXPECT_EQ (asStrings (describe (id, 3, 1, "gone", noStop)), std::vector<std::string> { "gone: 0 snapshot(s), 0 different" });
}

TEST (StackSampler, ThreadBlockingTheSignalIsDroppedAfterTheWait)
{
    // Blocking every signal before it reaches read() keeps the sampler's handler from ever running
    // on this thread.
    BlockedThread deaf (0, true);
    zorvos::ThreadSampler sampler;
    zorvos::StackCapture capture;

    EXPECT_EQ (sampler.sample (deaf.threadId(), capture, 30), zorvos::SampleResult::noAnswer);
    EXPECT_EQ (capture.count, 0);

    // The signal stays pending on that thread; a later request to another thread is not confused by it.
    BlockedThread other;
    EXPECT_EQ (sampler.sample (other.threadId(), capture, 10000), zorvos::SampleResult::captured);
    // More than one frame means the walk went past its first entry on the second thread.
    EXPECT_GT (capture.count, 1);
}

// Each case's predicate counts its own calls and turns true from call stopFromCall on, so the
// three cases stop describe at different points of its work.
TEST (StackSampler, StopPredicateEndsEarly)
{
    BlockedThread blocked;

    struct Case { int stopFromCall; std::vector<std::string> expected; };
    const Case cases[] = {
        { 1, {} },  // before the first snapshot: nothing at all
        { 3, {} },  // between snapshots: still nothing
        { 5, { "w: 4 snapshot(s), 1 different", "    (cut short: plug-in closing)" } },  // while writing
    };

    for (auto& c : cases)
    {
        int calls = 0;
        const std::function<bool()> stop = [&] { return ++calls >= c.stopFromCall; };
        EXPECT_EQ (asStrings (describe (blocked.threadId(), 4, 1, "w", stop)), c.expected) << c.stopFromCall;
    }
}

// addressText gives module, exported symbol and decimal offset; module and hex offset when dladdr
// finds the module but no symbol; otherwise the bare address in hex, as for 0, 1, 0x10 and an
// address outside every module.
TEST (StackSamplerAddressText, GivesSymbolModuleOffsetOrBareAddress)
{
    const auto exported = (std::uint64_t) reinterpret_cast<std::uintptr_t> (&kqTestExportedFunction);
    const auto hidden = (std::uint64_t) reinterpret_cast<std::uintptr_t> (&hiddenFunction);
    // The volatile store keeps both calls from being removed as unused.
    [[maybe_unused]] volatile int keep = hiddenFunction (1) + kqTestExportedFunction (1);

    struct Case { std::uint64_t address; std::string pattern; };
    const Case cases[] = {
        { exported + 1, "kq_diag_tests  kqTestExportedFunction \\+1" },
        { exported + 3, "kq_diag_tests  kqTestExportedFunction \\+3" },
        { hidden + 1,   "kq_diag_tests \\+0x[0-9a-f]+" },
        { 0,            "0x0" },
        { 1,            "0x1" },
        { 0x10,         "0x10" },
        { 0xdeadbeef0ull, "0xdeadbeef0" },
    };

    for (auto& c : cases)
    {
        const auto text = zorvstall::addressText (c.address).toStdString();
        EXPECT_TRUE (std::regex_match (text, std::regex (c.pattern))) << text << " vs " << c.pattern;
    }
}
