#pragma once

#include <cstdint>

namespace zorvos
{
// An opaque identity of a running thread that other threads can use to reach it.
// On Linux this is the kernel thread id (what tgkill addresses); 0 means "no thread".
using ThreadId = std::uint64_t;

// The calling thread's id; the first call on a thread asks the kernel, later calls read a cache.
ThreadId currentThreadId() noexcept;
}
