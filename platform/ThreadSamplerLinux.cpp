#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))

#include "platform/ThreadSampler.h"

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
enum : int { idle, requested, capturing, answered };

struct Channel
{
    std::atomic<int> state { idle };
    std::atomic<pid_t> target { 0 };
    std::atomic<bool> useVmRead { true };
    pid_t pid = 0;
    int pipeRead = -1, pipeWrite = -1;
    int signalNumber = 0;
    sem_t done {};
    StackCapture result;
};

Channel channel;
std::mutex samplerMutex; // one request in flight at a time
std::once_flag installOnce;
bool installed = false;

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
    const int savedErrno = errno;

    if (info != nullptr && info->si_code == SI_TKILL && info->si_pid == channel.pid
        && channel.target.load() == (pid_t) ::syscall (SYS_gettid))
    {
        int expected = requested;

        // A late signal (after the sampler gave up) finds the channel idle and does nothing.
        if (channel.state.compare_exchange_strong (expected, capturing))
        {
            channel.result = StackCapture {};
            walk (*static_cast<const ucontext_t*> (context), channel.result);
            channel.state.store (answered);
            ::sem_post (&channel.done);
        }
    }

    errno = savedErrno;
}

void install() noexcept
{
    channel.pid = ::getpid();
    channel.signalNumber = SIGRTMIN + 5;

    int fds[2];

    if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) == 0)
    {
        channel.pipeRead = fds[0];
        channel.pipeWrite = fds[1];
    }

    if (::sem_init (&channel.done, 0, 0) != 0)
        return;

    struct sigaction previous {};

    if (::sigaction (channel.signalNumber, nullptr, &previous) != 0)
        return;

    if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN)
        return; // somebody else owns this signal

    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != onSampleSignal)
        return;

    struct sigaction action {};
    action.sa_sigaction = onSampleSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART; // blocked system calls of the sampled thread carry on
    sigemptyset (&action.sa_mask);

    installed = ::sigaction (channel.signalNumber, &action, nullptr) == 0;
}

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

SampleResult sampleThread (ThreadId thread, StackCapture& out, int timeoutMs) noexcept
{
    out = StackCapture {};

    if (thread == 0 || thread == currentThreadId())
        return SampleResult::notSampled;

    std::call_once (installOnce, install);

    if (! installed)
        return SampleResult::unavailable;

    const std::lock_guard<std::mutex> guard (samplerMutex);

    while (::sem_trywait (&channel.done) == 0) {}

    channel.target.store ((pid_t) thread);
    channel.state.store (requested);

    if (::syscall (SYS_tgkill, channel.pid, (pid_t) thread, channel.signalNumber) != 0)
    {
        const int error = errno;
        channel.state.store (idle);
        channel.target.store (0);
        return error == ESRCH ? SampleResult::gone : SampleResult::noAnswer;
    }

    const auto deadline = deadlineAfter (timeoutMs);

    for (;;)
    {
        if (::sem_clockwait (&channel.done, CLOCK_MONOTONIC, &deadline) == 0)
            break;

        if (errno == EINTR)
            continue;

        // Out of time: withdraw the request, unless the handler has already taken it, in
        // which case it is walking right now and answers shortly.
        int expected = requested;

        if (channel.state.compare_exchange_strong (expected, idle))
        {
            channel.target.store (0);
            return SampleResult::noAnswer;
        }

        while (::sem_wait (&channel.done) != 0 && errno == EINTR) {}
        break;
    }

    out = channel.result;
    channel.state.store (idle);
    channel.target.store (0);
    return out.count > 0 ? SampleResult::captured : SampleResult::noAnswer;
}
}

#elif defined(__linux__)

#include "platform/ThreadSampler.h"

// Other processors: the frame layout and registers are not known here, so nothing is sampled.
namespace zorvos
{
void setStackReads (StackReads) noexcept {}

SampleResult sampleThread (ThreadId thread, StackCapture& out, int) noexcept
{
    out = StackCapture {};
    return thread == 0 || thread == currentThreadId() ? SampleResult::notSampled : SampleResult::unavailable;
}
}

#endif
