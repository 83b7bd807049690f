#include "platform/ThreadId.h"

#if defined(__linux__)
 #include <sys/syscall.h>
 #include <unistd.h>
#else
 #include <pthread.h>
#endif

namespace zorvos
{
ThreadId currentThreadId() noexcept
{
    // initial-exec keeps the read a plain offset from the thread pointer, so the audio
    // thread never calls into the dynamic loader for it.
    static thread_local __attribute__ ((tls_model ("initial-exec"))) ThreadId cached = 0;

    if (cached == 0)
    {
       #if defined(__linux__)
        cached = (ThreadId) ::syscall (SYS_gettid);
       #else
        cached = (ThreadId) (std::uintptr_t) ::pthread_self();
       #endif
    }

    return cached;
}
}
