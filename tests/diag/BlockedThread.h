#pragma once

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>
#include <unistd.h>

#include "platform/ThreadId.h"

// Functions with exported, unmangled names so that stack lines can be matched by name.
extern "C" int kqTestRecurseThenRead (int depth, int fd);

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

        std::this_thread::sleep_for (std::chrono::milliseconds (20)); // let it reach read()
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

private:
    int fds[2] { -1, -1 };
    std::atomic<zorvos::ThreadId> id { 0 };
    std::thread worker;
};
