// The Linux sampler's signal: who may answer a request, which signal it takes, and that it
// gives the signal back; and how the handler's frame walk ends on broken chains.
#if defined(__linux__)

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <dlfcn.h>
#include <fstream>
#include <string>
#include <thread>

#include "platform/ThreadSampler.h"
#include "platform/ThreadSamplerTesting.h"
#include "tests/diag/BlockedThread.h"
#include "tests/support/CaseName.h"
#include "tests/diag/SamplerPrinting.h"

using zorvos::SampleResult;
using zorvos::StackCapture;
using zorvos::ThreadId;
using zorvos::ThreadSampler;
using zorvos::samplertest::Point;

namespace
{
// Waits for a flag, a millisecond at a time; async-signal-safe, so hooks may wait in a handler.
bool waitFor (const std::atomic<bool>& flag, int ms = 10000) noexcept
{
    timespec start {}, now {};
    ::clock_gettime (CLOCK_MONOTONIC, &start);

    while (! flag.load())
    {
        ::clock_gettime (CLOCK_MONOTONIC, &now);

        // Elapsed milliseconds from the seconds and nanoseconds parts; a negative nanosecond
        // difference is made up by the seconds term. Returns false once more than ms have passed,
        // e.g. after ten seconds with the default.
        if ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 > ms)
            return false;

        // One millisecond per pause.
        const timespec pause { 0, 1000000 };
        ::nanosleep (&pause, nullptr);
    }

    return true;
}

// Installs a sampler hook for the guard's scope and clears it on exit, so one test's hook never
// runs in a later test.
struct HookGuard
{
    explicit HookGuard (zorvos::samplertest::Hook hook) { zorvos::samplertest::setHook (hook); }
    ~HookGuard() { zorvos::samplertest::setHook (nullptr); }
};

// Reads a signal's current disposition without changing it, since no new action is given.
struct sigaction dispositionOf (int signalNumber)
{
    struct sigaction action {};
    ::sigaction (signalNumber, nullptr, &action);
    return action;
}

// True when the signal has its default action; used as the precondition that no handler holds it.
bool isDefault (int signalNumber) { return dispositionOf (signalNumber).sa_handler == SIG_DFL; }

// Counts calls to foreignHandler; tests expect 0 to show the sampler never sent its request to a
// handler it did not install.
std::atomic<int> foreignCalls { 0 };

void foreignHandler (int, siginfo_t*, void*) { foreignCalls.fetch_add (1); }

// A three-argument handler needs SA_SIGINFO; no extra signals are blocked while it runs.
void setDisposition (int signalNumber, void (*handler) (int, siginfo_t*, void*))
{
    struct sigaction action {};
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO;
    sigemptyset (&action.sa_mask);
    ::sigaction (signalNumber, &action, nullptr);
}

// For a one-argument handler, SIG_DFL or SIG_IGN, with no flags.
void setDisposition (int signalNumber, void (*handler) (int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset (&action.sa_mask);
    ::sigaction (signalNumber, &action, nullptr);
}

// Whether `signalNumber` waits, undelivered, in `thread`'s own pending set.
bool pendingOn (ThreadId thread, int signalNumber)
{
    std::ifstream status ("/proc/self/task/" + std::to_string (thread) + "/status");

    // SigPnd is the thread's own pending set as a hex mask in which signal n is bit n-1; signal
    // 10, for example, is bit 9.
    for (std::string line; std::getline (status, line);)
        if (line.rfind ("SigPnd:", 0) == 0)
            return ((std::stoull (line.substr (7), nullptr, 16) >> (signalNumber - 1)) & 1) != 0;

    // Also false when the status file cannot be read.
    return false;
}
}

//==============================================================================
namespace
{
// A handler held between the sender check and the claim until the sampler has moved on to
// its next request, for another thread.
struct LateHandler
{
    // held is the thread whose handler is stopped; nextTarget is the thread of the following
    // request; isHeld makes sure only the first pass through beforeClaim waits.
    static inline std::atomic<ThreadId> held { 0 }, nextTarget { 0 };
    static inline std::atomic<bool> isHeld { false }, nextRequestSent { false };

    static void hook (Point point, ThreadId thread)
    {
        // The exchange lets exactly one pass wait; that handler stays stopped until the request
        // for nextTarget has gone out, or waitFor's limit runs out.
        if (point == Point::beforeClaim && thread == held.load() && ! isHeld.exchange (true))
            waitFor (nextRequestSent);

        if (point == Point::requestSent && thread == nextTarget.load())
            nextRequestSent = true;
    }
};
}

// The late thread's handler is stopped before it claims, so the first sample gives noAnswer. The
// second request goes to a thread that blocks the signal and cannot answer; when the stopped
// handler resumes during that request, it must not take it, so the result stays noAnswer with no
// frames rather than the late thread's stack.
TEST (ThreadSamplerSignal, LateHandlerCannotAnswerALaterRequestForAnotherThread)
{
    BlockedThread late;
    BlockedThread deaf (0, true); // blocks the signal: its own request can never be answered
    ThreadSampler sampler;

    LateHandler::held = late.threadId();
    LateHandler::nextTarget = deaf.threadId();
    LateHandler::isHeld = false;
    LateHandler::nextRequestSent = false;
    const HookGuard hook (&LateHandler::hook);
    StackCapture capture;

    EXPECT_EQ (sampler.sample (late.threadId(), capture, 50), SampleResult::noAnswer) << "its handler is held";
    ASSERT_TRUE (waitFor (LateHandler::isHeld)) << "the late handler got the signal";

    // The late handler goes on as soon as this request is out. It must not take it.
    EXPECT_EQ (sampler.sample (deaf.threadId(), capture, 500), SampleResult::noAnswer);
    EXPECT_EQ (capture.count, 0) << "the late thread's stack answered for the deaf one";
}

namespace
{
// A handler that has claimed its request and is still walking when the sampler's wait ends.
struct SlowWalk
{
    // target is the only thread the hook acts on; claimed and overdue set the order between
    // sampler and handler.
    static inline std::atomic<ThreadId> target { 0 };
    static inline std::atomic<bool> claimed { false }, overdue { false };

    static void hook (Point point, ThreadId thread)
    {
        if (thread != target.load())
            return;

        if (point == Point::requestSent)
            waitFor (claimed); // the sampler's deadline starts only once the handler holds the request

        // The claiming handler stays stopped until the sampler reports its wait as run out.
        if (point == Point::afterClaim)
        {
            claimed = true;
            waitFor (overdue);
        }

        if (point == Point::answerOverdue)
            overdue = true;
    }
};
}

// The handler holds the request past the sampler's short wait, yet the sample must end captured
// with the full walk, so running out of time after the claim does not drop the request.
TEST (ThreadSamplerSignal, AnswerOverdueWhileTheHandlerWalksIsWaitedFor)
{
    BlockedThread blocked (3);
    ThreadSampler sampler;
    SlowWalk::target = blocked.threadId();
    SlowWalk::claimed = false;
    SlowWalk::overdue = false;
    const HookGuard hook (&SlowWalk::hook);

    StackCapture capture;
    EXPECT_EQ (sampler.sample (blocked.threadId(), capture, 20), SampleResult::captured);
    EXPECT_TRUE (SlowWalk::overdue.load()) << "the wait did run out while the handler held the request";
    EXPECT_GT (capture.count, 4) << "the whole walk, handed over after the wait ran out";
}

//==============================================================================
TEST (ThreadSamplerSignal, LastSamplerToGoRestoresTheDispositionAndDropsPendingSignals)
{
    // firstCandidateSignal is the signal a sampler tries first; it must start at the default
    // action so that the test can tell it was taken and given back.
    const int signalNumber = zorvos::samplertest::firstCandidateSignal();
    ASSERT_TRUE (isDefault (signalNumber)) << "precondition: nobody holds the first candidate";
    const auto before = dispositionOf (signalNumber);

    // This thread blocks every signal, so the request sent to it stays pending there.
    BlockedThread deaf (0, true);
    auto first = std::make_unique<ThreadSampler>();
    ASSERT_EQ (zorvos::samplertest::currentSignal(), signalNumber);
    EXPECT_FALSE (isDefault (signalNumber));

    StackCapture capture;
    EXPECT_EQ (first->sample (deaf.threadId(), capture, 20), SampleResult::noAnswer);
    ASSERT_TRUE (pendingOn (deaf.threadId(), signalNumber)) << "the deaf thread holds the signal";

    {
        // A second sampler made and destroyed in an inner scope checks that only the last sampler
        // to go gives the signal back.
        const ThreadSampler second;
    }

    EXPECT_FALSE (isDefault (signalNumber)) << "one sampler is still alive";
    // Releasing the last sampler should bring back the earlier handler and SA_SIGINFO flag, leave
    // no current signal, and clear the pending signal on the blocking thread.
    first.reset();

    const auto after = dispositionOf (signalNumber);
    EXPECT_EQ (after.sa_handler, before.sa_handler);
    EXPECT_EQ (after.sa_flags & SA_SIGINFO, before.sa_flags & SA_SIGINFO);
    EXPECT_EQ (zorvos::samplertest::currentSignal(), 0);
    EXPECT_FALSE (pendingOn (deaf.threadId(), signalNumber))
        << "left pending, it would end the process once the thread lets it through";
}

#if defined(KQ_SAMPLER_MODULE)
// A library with its own copy of the sampler whose sampler is never released: only
// unloading the library can give the signal back.
TEST (ThreadSamplerSignal, UnloadingTheLibraryRestoresTheDispositionAndDropsPendingSignals)
{
    // Loads a separate copy of the sampler; its two entry points are looked up by their unmangled
    // names.
    void* module = ::dlopen (KQ_SAMPLER_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << ::dlerror();

    const auto claimSignal = reinterpret_cast<int (*)()> (::dlsym (module, "kqModuleClaimSignal"));
    const auto sampleThread = reinterpret_cast<int (*) (ThreadId, int)> (::dlsym (module, "kqModuleSample"));
    ASSERT_TRUE (claimSignal != nullptr && sampleThread != nullptr);

    const int signalNumber = claimSignal();
    ASSERT_NE (signalNumber, 0);

    Dl_info where {};
    // dladdr on the installed handler's address tells which loaded file it lives in, showing that
    // the library's copy holds the signal.
    ASSERT_NE (::dladdr (reinterpret_cast<void*> (dispositionOf (signalNumber).sa_sigaction), &where), 0);
    EXPECT_NE (std::string (where.dli_fname).find ("kq_sampler_module"), std::string::npos) << "the library's own handler";

    BlockedThread deaf (0, true);
    EXPECT_EQ (sampleThread (deaf.threadId(), 20), (int) SampleResult::noAnswer);
    ASSERT_TRUE (pendingOn (deaf.threadId(), signalNumber));

    // With RTLD_NOLOAD, dlopen returns null only when the library is no longer loaded, so the
    // checks below run after it is unmapped.
    ASSERT_EQ (::dlclose (module), 0);
    ASSERT_EQ (::dlopen (KQ_SAMPLER_MODULE, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library is really gone";

    EXPECT_TRUE (isDefault (signalNumber));
    EXPECT_FALSE (pendingOn (deaf.threadId(), signalNumber)) << "it would run into unmapped code or end the process";
}
#endif

//==============================================================================
namespace
{
// A way to put something other than the default action on a signal before a sampler is made.
struct ForeignCase
{
    const char* what;
    void (*set) (int signalNumber);
};

// Shows the case description in gtest messages.
void PrintTo (const ForeignCase& c, std::ostream* os) { *os << c.what; }

// Turns the description into a valid test name; "the signal ignored on purpose" becomes
// the_signal_ignored_on_purpose.
std::string foreignName (const ::testing::TestParamInfo<ForeignCase>& info) { return kqtest::caseName (info.param.what); }

class ForeignDisposition : public ::testing::TestWithParam<ForeignCase>
{
protected:
    // foreignCalls is global and shared by every test, so it is reset for each parameter.
    void SetUp() override { foreignCalls = 0; }
};
}

// A foreign handler or SIG_IGN already on the first candidate must make the sampler choose another
// signal, leave the first untouched during and after its life, and still capture; foreignCalls at
// 0 shows no request reached the foreign handler.
TEST_P (ForeignDisposition, OnTheFirstCandidateIsLeftAloneAndAnotherSignalIsUsed)
{
    const int first = zorvos::samplertest::firstCandidateSignal();
    ASSERT_TRUE (isDefault (first)) << "precondition: nobody holds the first candidate";
    GetParam().set (first);
    const auto theirs = dispositionOf (first);

    {
        ThreadSampler sampler;
        const int used = zorvos::samplertest::currentSignal();
        EXPECT_NE (used, 0);
        EXPECT_NE (used, first);
        EXPECT_EQ (dispositionOf (first).sa_handler, theirs.sa_handler) << "left alone";

        BlockedThread blocked;
        StackCapture capture;
        EXPECT_EQ (sampler.sample (blocked.threadId(), capture, 10000), SampleResult::captured);
    }

    EXPECT_EQ (dispositionOf (first).sa_handler, theirs.sa_handler) << "still theirs after the sampler went";
    EXPECT_EQ (foreignCalls.load(), 0);
    // Puts the default action back so later tests find the first candidate free, as their
    // precondition needs.
    setDisposition (first, SIG_DFL);
}

INSTANTIATE_TEST_SUITE_P (
    ThreadSamplerSignal, ForeignDisposition,
    ::testing::Values (ForeignCase { "a handler someone else set", [] (int s) { setDisposition (s, &foreignHandler); } },
                       ForeignCase { "the signal ignored on purpose", [] (int s) { setDisposition (s, SIG_IGN); } }),
    foreignName);

// After one good sample, another handler is set on the sampler's own signal; the next sample must
// give handlerReplaced with no frames, send nothing to that handler, and the sampler's destruction
// must leave it in place.
TEST (ThreadSamplerSignal, HandlerReplacedBehindTheSamplersBackFailsTheSampleAndIsLeftInPlace)
{
    foreignCalls = 0;
    BlockedThread blocked;
    int signalNumber = 0;

    {
        ThreadSampler sampler;
        signalNumber = zorvos::samplertest::currentSignal();
        ASSERT_NE (signalNumber, 0);

        StackCapture capture;
        ASSERT_EQ (sampler.sample (blocked.threadId(), capture, 10000), SampleResult::captured);

        setDisposition (signalNumber, &foreignHandler);
        EXPECT_EQ (sampler.sample (blocked.threadId(), capture, 200), SampleResult::handlerReplaced);
        EXPECT_EQ (capture.count, 0);
    }

    EXPECT_EQ (foreignCalls.load(), 0) << "no signal went to the foreign handler";
    EXPECT_EQ (dispositionOf (signalNumber).sa_sigaction, &foreignHandler) << "not overridden when the sampler went";
    // Restores the default action for later tests.
    setDisposition (signalNumber, SIG_DFL);
}

//==============================================================================
namespace
{
// Spins with the frame pointer on a forged frame record until `release` is set; `ready` is
// set once the frame pointer is in place.
__attribute__ ((noinline)) void spinOnForgedFrame ([[maybe_unused]] const std::uint64_t* record,
                                                   [[maybe_unused]] std::atomic<int>* ready,
                                                   [[maybe_unused]] std::atomic<int>* release)
{
    // The asm writes ready and reads release as plain 32-bit words, which needs atomic<int> to be
    // the size of an int.
    static_assert (sizeof (std::atomic<int>) == sizeof (int));
   #if defined(__x86_64__)
    // Saves rbp in r12, listed as clobbered, points rbp at the forged record, sets ready, spins
    // with pause until release is nonzero, then restores rbp; a sample taken during the spin
    // starts its frame walk at the forged record.
    asm volatile ("mov %%rbp, %%r12\n\t"
                  "mov %[rec], %%rbp\n\t"
                  "movl $1, (%[ready])\n\t"
                  "1: pause\n\t"
                  "cmpl $0, (%[release])\n\t"
                  "je 1b\n\t"
                  "mov %%r12, %%rbp\n\t"
                  :
                  : [rec] "r" (record), [ready] "r" (ready), [release] "r" (release)
                  : "r12", "memory", "cc");
   #endif
}

// Switches how the sampler reads stack memory for the guard's scope and returns to kernelCopy on
// exit.
struct ReadsModeGuard
{
    explicit ReadsModeGuard (zorvos::StackReads mode) { zorvos::setStackReads (mode); }
    ~ReadsModeGuard() { zorvos::setStackReads (zorvos::StackReads::kernelCopy); }
};

// `area` is 8 aligned words on the sampled thread's stack; the frame pointer points at area[0].
struct ChainCase
{
    const char* what;
    void (*forge) (std::uint64_t* area, std::uint64_t returnAddress);
    // Frames the capture should hold; for counts above 1, the second frame is the return address
    // put in area[1].
    int expectedCount;
};

struct ChainRun
{
    ChainCase chain;
    zorvos::StackReads reads;
    // Names a run after its chain and read mode, e.g. "zero return address read through a pipe".
    std::string name() const { return std::string (chain.what) + (reads == zorvos::StackReads::pipe ? " read through a pipe" : " read by kernel copy"); }
};

void PrintTo (const ChainRun& run, std::ostream* os) { *os << run.name(); }

std::string chainName (const ::testing::TestParamInfo<ChainRun>& info) { return kqtest::caseName (info.param.name()); }

// a[0] is the next frame pointer, a[1] the return address. Unmapped: a[0] lies 2^46 bytes above
// the area. Misaligned: a[0] points 4 bytes into a[4], the words around filled so a record read
// anyway would pass. Zero return: a[1] is 0, so one frame stays although a[4] and a[5] hold a
// plausible record. Not climbing: a[0] points back at the area itself.
const ChainCase chainCases[] = {
    { "next record in unmapped memory", [] (std::uint64_t* a, std::uint64_t r) { a[0] = (std::uint64_t) (std::uintptr_t) a + (1ull << 46); a[1] = r; }, 2 },
    { "misaligned next frame pointer", [] (std::uint64_t* a, std::uint64_t r)
      {
          for (int i = 2; i < 8; ++i)
              a[i] = 0x1111111111111111ull; // a record read from there would look valid
          a[0] = (std::uint64_t) (std::uintptr_t) (a + 4) + 4;
          a[1] = r;
      }, 2 },
    { "zero return address", [] (std::uint64_t* a, std::uint64_t r) { a[0] = (std::uint64_t) (std::uintptr_t) (a + 4); a[1] = 0; a[4] = 0; a[5] = r; }, 1 },
    { "chain that does not climb", [] (std::uint64_t* a, std::uint64_t r) { a[0] = (std::uint64_t) (std::uintptr_t) a; a[1] = r; }, 2 },
};

// Every chain case under both read modes, eight runs in all.
std::vector<ChainRun> chainRuns()
{
    std::vector<ChainRun> runs;

    for (auto& c : chainCases)
        for (auto reads : { zorvos::StackReads::kernelCopy, zorvos::StackReads::pipe })
            runs.push_back ({ c, reads });

    return runs;
}

class BrokenChain : public ::testing::TestWithParam<ChainRun> {};
}

// A worker forges records in a stack array, sets errno to 4242 and spins with rbp on the array;
// once it is ready, a sample must capture exactly expectedCount frames, and the worker's errno
// must still be 4242 after the handler ran.
TEST_P (BrokenChain, EndsTheWalkAndLeavesTheThreadsErrnoAlone)
{
   #if ! defined(__x86_64__)
    GTEST_SKIP() << "the forged frame is written for x86-64";
   #else
    const auto& run = GetParam();
    const ReadsModeGuard guard (run.reads);
    // One byte past the function's start, an address inside kqTestRecurseThenRead to use as the
    // forged return address.
    const auto returnAddress = (std::uint64_t) reinterpret_cast<std::uintptr_t> (&kqTestRecurseThenRead) + 1;

    std::atomic<ThreadId> id { 0 };
    std::atomic<int> ready { 0 }, release { 0 }, errnoAfter { -1 };

    std::thread worker ([&]
    {
        alignas (16) std::uint64_t area[8] {};
        run.chain.forge (area, returnAddress);
        id = zorvos::currentThreadId();
        errno = 4242;
        spinOnForgedFrame (area, &ready, &release);
        errnoAfter = errno;
    });

    // Waits up to about 20 seconds for the worker to put its frame pointer in place.
    for (int i = 0; i < 20000 && ready.load() == 0; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    if (ready.load() == 0)
    {
        // The worker is released before failing, so that join does not hang on the spin.
        release = 1;
        worker.join();
        FAIL() << "the thread never reached the forged frame";
    }

    ThreadSampler sampler;
    StackCapture capture;
    EXPECT_EQ (sampler.sample (id, capture, 10000), SampleResult::captured);
    // Released only after the sample, so the thread is still on the forged frame when the signal
    // arrives.
    release = 1;
    worker.join();

    EXPECT_EQ (capture.count, run.chain.expectedCount);

    if (run.chain.expectedCount > 1)
    {
        // The capture stores addresses masked by addressMask, so the expected value is masked the
        // same way.
        EXPECT_EQ (capture.frames[1], returnAddress & zorvos::addressMask);
    }

    EXPECT_EQ (errnoAfter.load(), 4242) << "the handler changed the interrupted thread's errno";
   #endif
}

INSTANTIATE_TEST_SUITE_P (ThreadSamplerWalk, BrokenChain, ::testing::ValuesIn (chainRuns()), chainName);

// A 60-deep thread runs past maxStackFrames; both read modes must stop at the cap and record the
// same frames, since the thread stays parked in read() between the two samples.
TEST (ThreadSamplerWalk, DeepChainReadsTheSameEitherWay)
{
    BlockedThread deep (60);
    ASSERT_TRUE (deep.isInRead());
    ThreadSampler sampler;
    StackCapture byKernel, byPipe;

    EXPECT_EQ (sampler.sample (deep.threadId(), byKernel, 10000), SampleResult::captured);
    {
        const ReadsModeGuard guard (zorvos::StackReads::pipe);
        EXPECT_EQ (sampler.sample (deep.threadId(), byPipe, 10000), SampleResult::captured);
    }

    EXPECT_EQ (byKernel.count, zorvos::maxStackFrames);
    EXPECT_EQ (byPipe.count, zorvos::maxStackFrames);
    EXPECT_TRUE (std::equal (byKernel.frames, byKernel.frames + byKernel.count, byPipe.frames));
}

#endif
