#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

#include "diag/StartupTrace.h"

namespace zorvdiag
{
// Times one audio block from its construction to its destruction and keeps the trace's
// audio statistics. Lives on the audio thread: no allocation, no lock, only the clocks.
// The statistics have one reader, the watchdog; while it does not run (as in the shipped
// plug-in) the clock is not read at all.
class TraceTimer
{
public:
    TraceTimer (StartupTrace* traceToFeed, juce::int64& lastBlockStartTicks, int numSamples, const double& sampleRateHz) noexcept
        : trace (traceToFeed != nullptr && traceToFeed->watchdogRunning() ? traceToFeed : nullptr),
          lastBlockStart (lastBlockStartTicks), samples (numSamples), sampleRate (sampleRateHz),
          start (trace != nullptr ? juce::Time::getHighResolutionTicks() : 0)
    {
    }

    ~TraceTimer()
    {
        if (trace != nullptr)
            record (trace, lastBlockStart, samples, sampleRate, start, juce::Time::getHighResolutionTicks());
        else
            lastBlockStart = 0; // a watchdog started later measures no gap back to a block long gone
    }

    // One block of numSamples that ran from startTicks to endTicks.
    static void record (StartupTrace* trace, juce::int64& lastBlockStart, int numSamples, double sampleRate,
                        juce::int64 startTicks, juce::int64 endTicks) noexcept;

private:
    StartupTrace* const trace;
    juce::int64& lastBlockStart;
    const int samples;
    const double& sampleRate;
    const juce::int64 start;

    JUCE_DECLARE_NON_COPYABLE (TraceTimer)
};

// Marks "prepareToPlay done" on every way out of prepareToPlay.
class PrepMark
{
public:
    explicit PrepMark (StartupTrace* traceToMark) noexcept : trace (traceToMark) {}
    ~PrepMark();

private:
    StartupTrace* const trace;

    JUCE_DECLARE_NON_COPYABLE (PrepMark)
};

// The closing steps of the processor destructor: each mark carries the milliseconds since
// the previous step (or since the mark object was made).
class ClosingMark
{
public:
    explicit ClosingMark (StartupTrace* traceToMark) noexcept;

    // Marks "closing: " + text + " " + milliseconds since the previous step + " ms".
    void operator() (const char* text);

private:
    StartupTrace* const trace;
    double previousMs;
};
}
