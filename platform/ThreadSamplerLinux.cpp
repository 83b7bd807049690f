#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))

#include "platform/ThreadSampler.h"
#include "platform/ThreadSamplerTesting.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <semaphore.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

// Linux has no way to suspend another thread of the same process and read its registers
// (ptrace refuses the caller's own threads). Instead the sampler sends the thread a
// dedicated real-time signal; the handler, running on that thread, reads the interrupted
// registers from its ucontext and walks the frame records, with every memory read done by
// the kernel so that a broken chain ends the walk instead of faulting.

namespace zorvos
{
namespace
{
// A request's stage sits in the low half of the channel's slot, the target's thread id in
// the high half.
enum : std::uint64_t { idle = 0, requested = 1, capturing = 2, answered = 3 };

constexpr std::uint64_t slotWord (ThreadId thread, std::uint64_t stage) noexcept
{
    return ((thread & 0xffffffffull) << 32) | stage;
}

struct Channel
{
    // The one value the sampler and the handlers meet on. A handler claims a request by
    // swapping (its own id, requested) for (its own id, capturing), so the check that the
    // request is for this thread and the claim are one step: a handler that runs late can't
    // take a newer request meant for another thread.
    std::atomic<std::uint64_t> slot { idle };
    std::atomic<int> handlersRunning { 0 };
    std::atomic<bool> useVmRead { true };
    std::atomic<int> signalNumber { 0 };
    pid_t pid = 0;
    int pipeRead = -1, pipeWrite = -1;
    sem_t done {};
    StackCapture result;
};

static_assert (std::atomic<std::uint64_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
               "the signal handler needs lock-free atomics");

// Who holds the signal and what was there before. Guarded by samplerMutex.
struct Claim
{
    int samplers = 0;
    bool installed = false;
    bool lost = false; // somebody replaced our handler: the signal is theirs now
    struct sigaction previous {};
};

Channel channel;
Claim claim;
std::mutex samplerMutex; // one request in flight at a time; samplers come and go under it
std::atomic<samplertest::Hook> testHook { nullptr };

constexpr int firstCandidateOffset = 5; // the low real-time signals are the ones others pick first

void atHook (samplertest::Point point, ThreadId thread) noexcept
{
    if (const auto hook = testHook.load (std::memory_order_relaxed))
        hook (point, thread);
}

// Copies n bytes from addr into out without touching addr from user space.
bool safeRead (std::uint64_t addr, void* out, size_t n) noexcept
{
    if (channel.useVmRead.load (std::memory_order_relaxed))
    {
        iovec local { out, n }, remote { reinterpret_cast<void*> (addr), n };
        const auto got = ::process_vm_readv (channel.pid, &local, 1, &remote, 1, 0);

        if (got == (ssize_t) n)
            return true;

        if (got >= 0 || (errno != EPERM && errno != ENOSYS))
            return false;

        channel.useVmRead.store (false, std::memory_order_relaxed); // refused here: use the pipe from now on
    }

    // The kernel copies from addr into the pipe and fails with EFAULT where it isn't mapped.
    if (channel.pipeWrite < 0 || ::write (channel.pipeWrite, reinterpret_cast<const void*> (addr), n) != (ssize_t) n)
        return false;

    return ::read (channel.pipeRead, out, n) == (ssize_t) n;
}

void walk (const ucontext_t& uc, StackCapture& s) noexcept
{
   #if defined(__x86_64__)
    const auto pc = (std::uint64_t) uc.uc_mcontext.gregs[REG_RIP];
    auto fp = (std::uint64_t) uc.uc_mcontext.gregs[REG_RBP];
    const auto sp = (std::uint64_t) uc.uc_mcontext.gregs[REG_RSP];
   #elif defined(__aarch64__)
    const auto pc = (std::uint64_t) uc.uc_mcontext.pc;
    auto fp = (std::uint64_t) uc.uc_mcontext.regs[29];
    const auto sp = (std::uint64_t) uc.uc_mcontext.sp;
   #endif

    s.frames[s.count++] = pc & addressMask;

    // A frame record is { saved frame pointer, return address } and lives above the stack
    // pointer; the chain must climb towards the top of the stack.
    while (s.count < maxStackFrames && fp % 8 == 0 && fp >= sp && fp + 16 > fp)
    {
        std::uint64_t record[2];

        if (! safeRead (fp, record, sizeof (record)))
            break;

        const auto next = record[0], ret = record[1];

        if (ret == 0)
            break;

        s.frames[s.count++] = ret & addressMask;

        if (next <= fp)
            break;

        fp = next;
    }
}

void onSampleSignal (int, siginfo_t* info, void* context)
{
    channel.handlersRunning.fetch_add (1);
    const int savedErrno = errno;

    // Only the sampler's own tgkill: the kernel fills in both fields for it, and no other
    // process can send SI_TKILL here.
    if (info != nullptr && info->si_code == SI_TKILL && info->si_pid == channel.pid)
    {
        const auto self = currentThreadId();
        atHook (samplertest::Point::beforeClaim, self);

        // A signal that arrives after its request was withdrawn finds the slot idle, or holding
        // a request for another thread, and does nothing. If it finds a newer request for this
        // same thread, answering it is right: the walk happens after that request was made.
        auto expected = slotWord (self, requested);

        if (channel.slot.compare_exchange_strong (expected, slotWord (self, capturing)))
        {
            atHook (samplertest::Point::afterClaim, self);
            channel.result = StackCapture {};
            walk (*static_cast<const ucontext_t*> (context), channel.result);
            channel.slot.store (slotWord (self, answered));
            ::sem_post (&channel.done);
        }
    }

    errno = savedErrno;
    channel.handlersRunning.fetch_sub (1);
}

bool handlerIsOurs (int signalNumber) noexcept
{
    struct sigaction current {};
    return ::sigaction (signalNumber, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) != 0
        && current.sa_sigaction == onSampleSignal;
}

void closePipe() noexcept
{
    for (auto* fd : { &channel.pipeRead, &channel.pipeWrite })
    {
        if (*fd >= 0)
            ::close (*fd);

        *fd = -1;
    }
}

// Takes the first real-time signal that is still at its default. A handler or "ignore"
// on a signal was set by someone on purpose and is left alone.
bool install() noexcept
{
    channel.pid = ::getpid();
    channel.slot.store (idle);

    if (::sem_init (&channel.done, 0, 0) != 0)
        return false;

    int fds[2];

    if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) == 0)
    {
        channel.pipeRead = fds[0];
        channel.pipeWrite = fds[1];
    }

    struct sigaction action {};
    action.sa_sigaction = onSampleSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART; // blocked system calls of the sampled thread carry on
    sigemptyset (&action.sa_mask);

    const int count = SIGRTMAX - SIGRTMIN + 1;

    for (int k = 0; k < count; ++k)
    {
        const int signalNumber = SIGRTMIN + (firstCandidateOffset + k) % count;
        struct sigaction before {};

        if (::sigaction (signalNumber, nullptr, &before) != 0 || before.sa_handler != SIG_DFL)
            continue;

        if (::sigaction (signalNumber, &action, &before) != 0)
            continue;

        if (before.sa_handler != SIG_DFL)
        {
            ::sigaction (signalNumber, &before, nullptr); // somebody took it in between: give it back
            continue;
        }

        claim.previous = before;
        channel.signalNumber.store (signalNumber);
        return true;
    }

    closePipe();
    ::sem_destroy (&channel.done);
    return false;
}

void uninstall() noexcept
{
    const int signalNumber = channel.signalNumber.load();

    if (! claim.lost && handlerIsOurs (signalNumber))
    {
        // Ignoring the signal first discards every instance still pending in any thread (one
        // that blocks it, say), which the restored default would otherwise turn into the end
        // of the process, or a handler that is no longer there into a crash.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset (&ignore.sa_mask);
        ::sigaction (signalNumber, &ignore, nullptr);
        ::sigaction (signalNumber, &claim.previous, nullptr);
    }

    // A handler already running finishes before the code it runs, the pipe and the semaphore go.
    for (int i = 0; i < 2000 && channel.handlersRunning.load() > 0; ++i)
        ::usleep (1000);

    closePipe();
    ::sem_destroy (&channel.done);
    channel.signalNumber.store (0);
    claim.installed = false;
    claim.lost = false;
}

// Static destructors run when the library is unloaded and at exit: a handler left behind
// would send a later signal into code that is no longer mapped.
struct UnloadGuard
{
    ~UnloadGuard()
    {
        const std::lock_guard<std::mutex> guard (samplerMutex);

        if (claim.installed)
            uninstall();
    }
} unloadGuard;

timespec deadlineAfter (int ms) noexcept
{
    timespec t {};
    ::clock_gettime (CLOCK_MONOTONIC, &t);
    t.tv_sec += ms / 1000;
    t.tv_nsec += (long) (ms % 1000) * 1000000L;

    if (t.tv_nsec >= 1000000000L)
    {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }

    return t;
}
}

void setStackReads (StackReads mode) noexcept
{
    channel.useVmRead.store (mode == StackReads::kernelCopy);
}

ThreadSampler::ThreadSampler() noexcept
{
    const std::lock_guard<std::mutex> guard (samplerMutex);

    if (claim.samplers++ == 0)
        claim.installed = install();
}

ThreadSampler::~ThreadSampler()
{
    const std::lock_guard<std::mutex> guard (samplerMutex);

    if (--claim.samplers == 0 && claim.installed)
        uninstall();
}

SampleResult ThreadSampler::sample (ThreadId thread, StackCapture& out, int timeoutMs) noexcept
{
    out = StackCapture {};

    if (thread == 0 || thread == currentThreadId())
        return SampleResult::notSampled;

    const std::lock_guard<std::mutex> guard (samplerMutex);

    if (! claim.installed)
        return SampleResult::unavailable;

    // Somebody may have put their own handler on the signal since: sending it now would run
    // their code for our request.
    if (claim.lost || ! handlerIsOurs (channel.signalNumber.load()))
    {
        claim.lost = true;
        return SampleResult::handlerReplaced;
    }

    channel.slot.store (slotWord (thread, requested));

    if (::syscall (SYS_tgkill, channel.pid, (pid_t) thread, channel.signalNumber.load()) != 0)
    {
        const int error = errno;
        channel.slot.store (idle);
        return error == ESRCH ? SampleResult::gone : SampleResult::noAnswer;
    }

    atHook (samplertest::Point::requestSent, thread);
    const auto deadline = deadlineAfter (timeoutMs);

    for (;;)
    {
        if (::sem_clockwait (&channel.done, CLOCK_MONOTONIC, &deadline) == 0)
            break;

        if (errno == EINTR)
            continue;

        atHook (samplertest::Point::answerOverdue, thread);

        // Out of time: withdraw the request, unless the handler has already claimed it; then
        // it is writing the result right now and answers shortly.
        auto expected = slotWord (thread, requested);

        if (channel.slot.compare_exchange_strong (expected, idle))
            return SampleResult::noAnswer;

        while (::sem_wait (&channel.done) != 0 && errno == EINTR) {}
        break;
    }

    out = channel.result;
    channel.slot.store (idle);
    return out.count > 0 ? SampleResult::captured : SampleResult::noAnswer;
}

namespace samplertest
{
void setHook (Hook hook) noexcept { testHook.store (hook); }
int currentSignal() noexcept { return channel.signalNumber.load(); }
int firstCandidateSignal() noexcept { return SIGRTMIN + firstCandidateOffset % (SIGRTMAX - SIGRTMIN + 1); }
}
}

#elif defined(__linux__)

#include "platform/ThreadSampler.h"
#include "platform/ThreadSamplerTesting.h"

// Other processors: the frame layout and registers are not known here, so nothing is sampled.
namespace zorvos
{
void setStackReads (StackReads) noexcept {}

ThreadSampler::ThreadSampler() noexcept = default;
ThreadSampler::~ThreadSampler() = default;

SampleResult ThreadSampler::sample (ThreadId thread, StackCapture& out, int) noexcept
{
    out = StackCapture {};
    return thread == 0 || thread == currentThreadId() ? SampleResult::notSampled : SampleResult::unavailable;
}

namespace samplertest
{
void setHook (Hook) noexcept {}
int currentSignal() noexcept { return 0; }
int firstCandidateSignal() noexcept { return 0; }
}
}

#endif
