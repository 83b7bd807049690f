/*
 * Runs the trace thread's checks on two things. It pings the message thread through a shared slot
 * and measures how long the answer takes. It also compares the audio callback's last timestamp
 * with the clock to detect stalls, and reports each stall with stack snapshots until it ends.
 * `afterWait` closes periods of at least 100 ms: it drains the audio statistics and writes a
 * status line. After 20 s these lines appear only for slow periods or a 10 s heartbeat.
 */
#include "diag/Watchdog.h"

#include <juce_events/juce_events.h>

#include "diag/StackSampler.h"

namespace zorvdiag
{
Watchdog::Watchdog (StartupTrace& traceToWatch, std::function<bool()> shouldExit)
    : trace (traceToWatch),
      stop (std::move (shouldExit)),
      pingSlot (std::make_shared<std::atomic<double>> (-2.0))
{
}

void Watchdog::postPing()
{
    // Each ping gets a fresh slot, so a late answer to an older ping only writes into the slot it
    // captured, never the current one.
    pingSlot = std::make_shared<std::atomic<double>> (-1.0);
    pingSentMs = trace.now();

    // The ping keeps its own references to the slot and to the shared block, and writes
    // nothing else: the trace itself may be gone by the time the message thread runs it.
    juce::MessageManager::callAsync ([slot = pingSlot, shared = trace.shared, clock = trace.clock]
    {
        if (shared->alive.load())
        {
            shared->messageThread.store (zorvos::currentThreadId());
            slot->store (clock());
        }
    });
}

bool Watchdog::check()
{
    if (stop && stop())
    {
        pingSlot.reset();
        return false;
    }

    elapsed = trace.now() - trace.startMs;

    // Twenty seconds after start, quiet mode is announced once, and the heartbeat interval is
    // counted from that moment.
    if (! announced && elapsed >= 20000.0)
    {
        trace.mark (announcement);
        announced = true;
        lastHeartbeat = elapsed;
    }

    const auto answer = pingSlot->load();

    // A slot at -1 means the ping is still pending, and a wait over 20 ms marks the period slow. A
    // slot at -2 (nothing sent yet) or holding an answer time leads to a new ping.
    if (juce::exactlyEqual (answer, -1.0))
    {
        const auto wait = trace.now() - pingSentMs;
        messageSlow = messageSlow || wait > 20.0;
        longestMessageWait = juce::jmax (longestMessageWait, wait);
    }
    else
    {
        if (answer >= 0.0)
            longestMessageWait = juce::jmax (longestMessageWait, answer - pingSentMs);

        postPing();
    }

    const auto now = trace.now();
    const auto lastAudio = trace.lastAudioMs.load();
    const bool advanced = ! juce::exactlyEqual (lastAudio, previousAudioMs);
    previousAudioMs = lastAudio;
    // A `lastAudioMs` of 0 means no block has been recorded yet, so the gap is 0.
    const auto gap = lastAudio > 0.0 ? now - lastAudio : 0.0;
    const bool seen = advanced || audioRunning;
    // Audio counts as stalled only once it has been seen, when the gap exceeds one block plus 20
    // ms but stays under 2 s. For example, with `blockMs` 10.7, a 40 ms gap is a stall. A gap of 2
    // s or more is taken as audio having stopped.
    const bool audioStalled = seen && gap > (double) trace.blockMs.load() + 20.0 && gap < 2000.0;
    const auto messageWait = juce::exactlyEqual (pingSlot->load(), -1.0) ? now - pingSentMs : 0.0;

    // At most 30 stalls are reported, each at least 500 ms after the previous snapshot. Because
    // `lastSnapshot` starts at -1e9, the first report can happen immediately.
    if ((messageWait > 20.0 || audioStalled) && stallCount <= 29 && elapsed - lastSnapshot > 500.0)
        reportStall (audioStalled, gap, messageWait);

    if (stallOpen)
    {
        // An audio stall ends once the gap drops below 40 ms. A message stall ends once no ping is
        // pending.
        const bool over = stallIsAudio ? gap < 40.0 : messageWait <= 0.0;

        if (over)
        {
            trace.mark ("STALL " + juce::String (stallCount) + " over ("
                        + (stallIsAudio ? "audio is back" : "message thread answering again") + ")");
            stallOpen = false;
        }
    }

    audioRunning = gap < 2000.0 && seen;
    return true;
}

void Watchdog::reportStall (bool audioStalled, double gap, double messageWait)
{
    ++stallCount;
    stallIsAudio = audioStalled;

    const juce::String audioText = audioStalled ? "audio stopped " + juce::String (juce::roundToInt (gap)) + " ms ago"
                                                : juce::String ("audio flowing");
    const juce::String messageText = messageWait > 20.0
                                         ? "not answering for " + juce::String (juce::roundToInt (messageWait)) + " ms"
                                         : juce::String ("answering");

    trace.mark ("STALL " + juce::String (stallCount) + ": " + audioText + ", message thread " + messageText + ". Snapshots:");

    juce::StringArray lines;

    if (const auto messageThread = trace.messageThread(); messageThread != 0)
        lines = zorvstall::describe (messageThread, 4, 15, "main (message) thread", stop);

    if (const auto audioThread = trace.audioThread.load(); audioStalled && audioThread != 0)
        lines.addArray (zorvstall::describe (audioThread, 4, 15, "audio thread (last to run the plug-in)", stop));

    // Closing while the snapshots were taken drops them; the check is repeated under the lock.
    if (! (stop && stop()))
        trace.writeBlock (lines, stop);

    lastSnapshot = elapsed;
    stallOpen = true;
}

void Watchdog::afterWait()
{
    // Periods are measured from trace start and close only after at least 100 ms have passed.
    if (trace.now() - trace.startMs - periodStart < 100.0)
        return;

    periodStart = trace.now() - trace.startMs;

    const auto processUs = trace.maxProcessUs.exchange (0.0f);
    const auto gapMs = (double) trace.maxGapUs.exchange (0.0f) / 1000.0;
    const auto late = trace.lateBlocks.exchange (0);
    const auto blockCount = trace.blocks.exchange (0);

    const bool slow = longestMessageWait > 20.0 || late > 0 || messageSlow || gapMs > 2.0;
    const auto sinceBeat = elapsed - lastHeartbeat;

    // Before the announcement, every period writes a line. After it, a line is written only when
    // the period is slow or a heartbeat is due.
    if (! (announced && ! slow && sinceBeat < 10000.0))
    {
        if (announced && sinceBeat >= 10000.0)
            lastHeartbeat = elapsed;

        trace.mark (juce::String (announced && slow ? "SLOW " : "S ")
                    + "audio_ms " + juce::String ((double) processUs / 1000.0, 3)
                    + " late " + juce::String (late)
                    + " gap_ms " + juce::String (gapMs, 2)
                    + " msg_ms " + (longestMessageWait < 0.0 ? juce::String ("-") : juce::String (longestMessageWait, 1))
                    + " blocks " + juce::String (blockCount));
    }

    // A value of -1 means no answer time has been measured yet in the new period, which the status
    // line shows as "-".
    longestMessageWait = -1.0;
    messageSlow = false;
}
}
