#pragma once

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "platform/ThreadId.h"

// Functions with exported, unmangled names so that stack lines can be matched by name.
extern "C" int kqTestRecurseThenRead (int depth, int fd);

// Waits (up to `seconds`) until `thread` of this process sits in a read() of `fd`, so that a
// test samples it there and not on its way in. Where the kernel doesn't show a thread's
// system call, a short pause has to do.
inline bool waitUntilInRead (zorvos::ThreadId thread, int fd, int seconds = 20)
{
    const auto path = "/proc/self/task/" + std::to_string (thread) + "/syscall";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (seconds);

    while (std::chrono::steady_clock::now() < deadline)
    {
        auto* file = std::fopen (path.c_str(), "r");

        if (file == nullptr)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            return true;
        }

        long number = -1;
        unsigned long firstArgument = 0;
        const bool parsed = std::fscanf (file, "%ld %lx", &number, &firstArgument) == 2;
        std::fclose (file);

        if (parsed && number == SYS_read && firstArgument == (unsigned long) fd)
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return false;
}

// A thread that calls down `depth` frames and then sits in read() until released.
class BlockedThread
{
public:
    explicit BlockedThread (int depth = 0, bool blockAllSignals = false)
    {
        if (::pipe (fds) != 0)
            return;

        worker = std::thread ([this, depth, blockAllSignals]
        {
            if (blockAllSignals)
            {
                sigset_t all;
                sigfillset (&all);
                pthread_sigmask (SIG_BLOCK, &all, nullptr);
            }

            id.store (zorvos::currentThreadId());
            kqTestRecurseThenRead (depth, fds[0]);
        });

        while (id.load() == 0)
            std::this_thread::yield();

        inRead = waitUntilInRead (id.load(), fds[0]);
    }

    ~BlockedThread()
    {
        if (worker.joinable())
        {
            const char release = 1;
            [[maybe_unused]] auto written = ::write (fds[1], &release, 1);
            worker.join();
        }

        ::close (fds[0]);
        ::close (fds[1]);
    }

    zorvos::ThreadId threadId() const { return id.load(); }

    // False when the thread never got to its read() in time (then samples may catch it on its way).
    bool isInRead() const { return inRead; }

private:
    int fds[2] { -1, -1 };
    std::atomic<zorvos::ThreadId> id { 0 };
    bool inRead = false;
    std::thread worker;
};
