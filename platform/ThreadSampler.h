#pragma once

#include <cstdint>

#include "platform/ThreadId.h"

namespace zorvos
{
constexpr int maxStackFrames = 48;

// One captured call stack: entry 0 is the program counter, then the return addresses from
// the innermost frame outwards. Entries from count on are 0.
struct StackCapture
{
    int count = 0;
    std::uint64_t frames[maxStackFrames] {};
};

enum class SampleResult
{
    captured,        // out holds at least the program counter
    notSampled,      // no thread (0) or the calling thread itself: a thread can't sample itself
    gone,            // the thread no longer exists
    noAnswer,        // the thread didn't answer in time (blocks the signal, stopped, or too slow)
    handlerReplaced, // someone else's handler now sits on the sampling signal; nothing was sent
    unavailable      // this platform or process can't sample threads
};

// Takes stack samples of other threads. On Linux the first sampler alive in the process
// claims a real-time signal that nobody else handles, and the last one to go gives it back
// as it found it (so does unloading the library). Samplers may live on any thread; their
// samples are taken one at a time.
class ThreadSampler
{
public:
    ThreadSampler() noexcept;
    ~ThreadSampler();

    // Reads another thread's program counter and walks its chain of frame records, up to
    // maxStackFrames entries. Never samples the caller. Waits at most timeoutMs for the thread.
    SampleResult sample (ThreadId thread, StackCapture& out, int timeoutMs = 100) noexcept;

    ThreadSampler (const ThreadSampler&) = delete;
    ThreadSampler& operator= (const ThreadSampler&) = delete;
};

// How the frame walk reads the sampled stack: by a kernel copy within the process
// (process_vm_readv), or through a pipe, which is also where it falls back to when the
// kernel copy is refused. Both fail cleanly on unmapped memory.
enum class StackReads { kernelCopy, pipe };
void setStackReads (StackReads mode) noexcept;

// Address bits that carry the address itself (tags and pointer signatures are cut off).
constexpr std::uint64_t addressMask =
   #if defined(__aarch64__)
    0xffffffffffffull;
   #else
    0x7fffffffffffull;
   #endif
}
