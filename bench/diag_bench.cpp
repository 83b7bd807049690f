// What the diagnostics cost where they run: the audio-thread probe in every block, a mark
// with and without a stream, one stack snapshot of a thread sitting in read(), and the
// sampler claiming and giving back its signal.
#include "diag/StackSampler.h"
#include "diag/StartupTrace.h"
#include "diag/TimingProbes.h"
#include "platform/ThreadSampler.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <unistd.h>

namespace
{
void blockProbe (benchmark::State& state)
{
    zorvdiag::StartupTrace trace;
    juce::int64 lastBlockStart = 0;
    const double rate = 48000.0;

    for (auto _ : state)
    {
        const zorvdiag::TraceTimer timer (&trace, lastBlockStart, 512, rate);
        benchmark::DoNotOptimize (lastBlockStart);
    }
}
BENCHMARK (blockProbe);

void markWithoutStream (benchmark::State& state)
{
    zorvdiag::StartupTrace trace;
    const juce::String text ("processor: constructed");

    for (auto _ : state)
        trace.mark (text);
}
BENCHMARK (markWithoutStream);

void markToMemory (benchmark::State& state)
{
    zorvdiag::StartupTrace trace;
    auto stream = std::make_unique<juce::MemoryOutputStream>();
    auto* memory = stream.get();
    trace.setLogStream (std::move (stream));
    const juce::String text ("editor: constructor done");

    for (auto _ : state)
    {
        trace.mark (text);

        if (memory->getDataSize() > (1u << 24))
            memory->reset();
    }
}
BENCHMARK (markToMemory);

void snapshotOfBlockedThread (benchmark::State& state)
{
    int fds[2];

    if (::pipe (fds) != 0)
    {
        state.SkipWithError ("no pipe");
        return;
    }

    std::atomic<zorvos::ThreadId> id { 0 };
    std::thread sleeper ([&] { id = zorvos::currentThreadId(); char c; [[maybe_unused]] auto n = ::read (fds[0], &c, 1); });

    while (id.load() == 0)
        std::this_thread::yield();

    zorvos::ThreadSampler sampler;
    zorvos::StackCapture capture;

    for (auto _ : state)
        benchmark::DoNotOptimize (sampler.sample (id, capture));

    [[maybe_unused]] auto n = ::write (fds[1], "x", 1);
    sleeper.join();
    ::close (fds[0]);
    ::close (fds[1]);
}
BENCHMARK (snapshotOfBlockedThread);

// What every stack report pays on top of its snapshots: claiming the signal and giving it back.
void samplerClaimAndRelease (benchmark::State& state)
{
    for (auto _ : state)
    {
        const zorvos::ThreadSampler sampler;
        benchmark::ClobberMemory();
    }
}
BENCHMARK (samplerClaimAndRelease);
}

BENCHMARK_MAIN();
