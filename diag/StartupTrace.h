#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

#include "platform/ThreadId.h"

namespace zorvdiag
{
// What the trace shares with the message-thread pings it has in flight. A ping holds its
// own reference, so whatever it writes stays valid even when the trace is already gone.
struct TraceShared
{
    std::atomic<bool> alive { true };
    std::atomic<zorvos::ThreadId> messageThread { 0 };
};

// The plug-in's diagnostic log: timestamped lines written to an optional stream, the audio
// timing statistics that the audio callback keeps, and a watchdog thread that reports slow
// and stalled threads. Without a stream every mark is dropped; the thread runs only when
// started.
class StartupTrace : private juce::Thread
{
public:
    // Milliseconds on a monotonic counter; tests may hand in their own.
    using Clock = double (*)();

    explicit StartupTrace (Clock clockToUse = &juce::Time::getMillisecondCounterHiRes);
    ~StartupTrace() override;

    // Appends one line: the time since start, " ms  ", the text and a line feed.
    void mark (const juce::String& text);

    // Gives the trace a stream to own, write and flush (null detaches).
    void setLogStream (std::unique_ptr<juce::OutputStream> stream);

    // Starts the watchdog thread; false when it could not be started.
    bool startWatchdog();
    bool watchdogRunning() const { return isThreadRunning(); }

    double now() const noexcept { return clock(); }

    // "   812.4 ms  ": milliseconds with one decimal, right-aligned in 8 characters.
    static juce::String stamp (double ms);

    // Writes every line behind one stamp taken now, in one locked block, then flushes once.
    // Nothing is written when `drop` says so once the lock is held.
    void writeBlock (const juce::StringArray& lines, const std::function<bool()>& drop = {});

    juce::CriticalSection lock;
    std::unique_ptr<juce::OutputStream> logStream;
    const Clock clock;
    double startMs = 0.0;
    std::shared_ptr<TraceShared> shared;

    // Written by the audio callback without a lock; taken by the watchdog with exchanges.
    std::atomic<float> maxProcessUs { 0.0f };
    std::atomic<float> maxGapUs { 0.0f };
    std::atomic<int> lateBlocks { 0 };
    std::atomic<int> blocks { 0 };
    std::atomic<zorvos::ThreadId> audioThread { 0 };
    std::atomic<double> lastAudioMs { 0.0 };
    std::atomic<float> blockMs { 0.0f };

    zorvos::ThreadId messageThread() const noexcept { return shared->messageThread.load(); }

private:
    void run() override;
    void writeLocked (const juce::String& line);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StartupTrace)
};
}
