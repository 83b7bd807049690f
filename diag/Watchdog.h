#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "diag/StartupTrace.h"

namespace zorvdiag
{
// The state and steps of the trace thread's loop. The thread calls check(), waits about
// 10 ms and calls afterWait(), until check() returns false; tests drive the same steps by
// hand with the trace's clock under their control.
class Watchdog
{
public:
    Watchdog (StartupTrace& traceToWatch, std::function<bool()> shouldExit);

    // Pings the message thread, looks at the audio feed, reports and ends stalls.
    // Returns false once the thread has been asked to exit.
    bool check();

    // Closes the 100 ms period when it is due and writes its status line.
    void afterWait();

    static constexpr const char* announcement = "from here on: a line only when something is slow, plus a heartbeat every 10 s";

private:
    void postPing();
    void reportStall (bool audioStalled, double gap, double messageWait);

    StartupTrace& trace;
    std::function<bool()> stop;

    // -2: no ping sent yet, -1: a ping is waiting, otherwise when the message thread answered.
    std::shared_ptr<std::atomic<double>> pingSlot;
    double pingSentMs = 0.0;
    bool announced = false;
    double lastHeartbeat = 0.0;
    double periodStart = 0.0;
    double lastSnapshot = -1.0e9;
    int stallCount = 0;
    bool stallOpen = false;
    bool stallIsAudio = false;
    double previousAudioMs = 0.0;
    bool audioRunning = false;
    double longestMessageWait = -1.0;
    bool messageSlow = false;
    double elapsed = 0.0;
};
}
