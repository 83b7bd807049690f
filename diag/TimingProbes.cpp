/*
 * Feeds the trace's audio statistics from block timings and writes the prepare and closing marks.
 * `record` converts tick counts to microseconds, raises the two maxima, counts late blocks, and
 * stores the thread, time and block length for the watchdog to read.
 */
#include "diag/TimingProbes.h"

namespace zorvdiag
{
namespace
{
// Raises a maximum with a load and a store: a raise that meets the watchdog's reset may be
// lost, which costs one reading, and the audio thread never loops on a compare-exchange.
void raise (std::atomic<float>& maximum, float value) noexcept
{
    if (value > maximum.load (std::memory_order_relaxed))
        maximum.store (value, std::memory_order_relaxed);
}
}

void TraceTimer::record (StartupTrace* trace, juce::int64& lastBlockStart, int numSamples, double sampleRate,
                         juce::int64 startTicks, juce::int64 endTicks) noexcept
{
    if (trace == nullptr || numSamples <= 0 || sampleRate <= 0.0)
        return;

    const auto ticksPerSecond = (double) juce::Time::getHighResolutionTicksPerSecond();
    const auto processUs = (float) ((double) (endTicks - startTicks) * 1.0e6 / ticksPerSecond);
    const auto blockUs = (float) ((double) numSamples * 1.0e6 / sampleRate);
    // Example: 512 samples at 48000 Hz give `blockUs` ≈ 10667. If the previous block started 10700
    // µs earlier, the gap is 33 µs. When `lastBlockStart` is 0, the gap is 0.
    const auto gapUs = lastBlockStart != 0
                           ? (float) ((double) (startTicks - lastBlockStart) * 1.0e6 / ticksPerSecond - (double) blockUs)
                           : 0.0f;

    raise (trace->maxProcessUs, processUs);
    raise (trace->maxGapUs, gapUs);

    // A block counts as late when processing takes more than half its duration, for example over
    // about 5333 µs for 512 samples at 48 kHz.
    if (processUs > 0.5f * blockUs)
        trace->lateBlocks.fetch_add (1);

    trace->blocks.fetch_add (1);
    trace->audioThread.store (zorvos::currentThreadId(), std::memory_order_relaxed);
    trace->lastAudioMs.store (trace->now());
    trace->blockMs.store (blockUs / 1000.0f, std::memory_order_relaxed);
    lastBlockStart = startTicks;
}

PrepMark::~PrepMark()
{
    if (trace != nullptr)
        trace->mark ("prepareToPlay done");
}

ClosingMark::ClosingMark (StartupTrace* traceToMark) noexcept
    : trace (traceToMark), previousMs (juce::Time::getMillisecondCounterHiRes())
{
}

void ClosingMark::operator() (const char* text)
{
    const auto t = juce::Time::getMillisecondCounterHiRes();

    if (trace != nullptr)
        trace->mark ("closing: " + juce::String (text) + " " + juce::String (t - previousMs, 1) + " ms");

    // The step time advances even without a trace, so each mark measures only its own step.
    previousMs = t;
}
}
