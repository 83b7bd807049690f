#if defined(__APPLE__)

#include "platform/ThreadSampler.h"

#include <mach/mach.h>
#include <pthread.h>

// On macOS a thread can be suspended and its registers read through its Mach port; the
// walk then reads the stopped stack directly, inside the thread's own stack bounds.
// ThreadId holds the pthread handle here.

namespace zorvos
{
void setStackReads (StackReads) noexcept {}

// Nothing to claim here: suspending a thread needs no handler in the sampled thread.
ThreadSampler::ThreadSampler() noexcept = default;
ThreadSampler::~ThreadSampler() = default;

SampleResult ThreadSampler::sample (ThreadId thread, StackCapture& out, int) noexcept
{
    out = StackCapture {};

    if (thread == 0 || thread == currentThreadId())
        return SampleResult::notSampled;

    const auto handle = (pthread_t) (std::uintptr_t) thread;
    const mach_port_t port = pthread_mach_thread_np (handle);

    if (port == MACH_PORT_NULL)
        return SampleResult::gone;

    const auto top = (std::uint64_t) (std::uintptr_t) pthread_get_stackaddr_np (handle);
    const auto low = top - (std::uint64_t) pthread_get_stacksize_np (handle);

    if (thread_suspend (port) != KERN_SUCCESS)
        return SampleResult::noAnswer;

    bool readState = false;
    std::uint64_t pc = 0, fp = 0;

   #if defined(__x86_64__)
    x86_thread_state64_t state {};
    mach_msg_type_number_t count = x86_THREAD_STATE64_COUNT;

    if (thread_get_state (port, x86_THREAD_STATE64, (thread_state_t) &state, &count) == KERN_SUCCESS)
    {
        pc = state.__rip;
        fp = state.__rbp;
        readState = true;
    }
   #elif defined(__arm64__)
    arm_thread_state64_t state {};
    mach_msg_type_number_t count = ARM_THREAD_STATE64_COUNT;

    if (thread_get_state (port, ARM_THREAD_STATE64, (thread_state_t) &state, &count) == KERN_SUCCESS)
    {
        pc = (std::uint64_t) arm_thread_state64_get_pc (state);
        fp = (std::uint64_t) arm_thread_state64_get_fp (state);
        readState = true;
    }
   #endif

    if (readState)
    {
        out.frames[out.count++] = pc & addressMask;

        while (out.count < maxStackFrames && fp % 8 == 0 && fp >= low && fp + 16 <= top)
        {
            const auto* record = reinterpret_cast<const std::uint64_t*> (fp);
            const auto ret = record[1], next = record[0];

            if (ret == 0)
                break;

            out.frames[out.count++] = ret & addressMask;

            if (next <= fp)
                break;

            fp = next;
        }
    }

    thread_resume (port);
    return out.count > 0 ? SampleResult::captured : SampleResult::noAnswer;
}
}

#endif
