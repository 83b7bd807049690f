#pragma once

#include "platform/ThreadId.h"

// Seams for the Linux sampler's own tests. Nothing in the plug-in sets the hook, so it costs
// one load of a null pointer at each point.
namespace zorvos::samplertest
{
enum class Point
{
    requestSent,   // sampler's thread: the signal for `thread` has gone out
    answerOverdue, // sampler's thread: the wait for `thread` ran out
    beforeClaim,   // handler, on `thread` itself: the sender is checked, the request not yet claimed
    afterClaim     // handler, on `thread` itself: the request is claimed, the walk not yet made
};

// Runs in signal context at the handler's points: async-signal-safe calls only.
using Hook = void (*) (Point, ThreadId thread);
void setHook (Hook hook) noexcept;

// The signal the samplers use now; 0 while no sampler is alive or none could be claimed.
int currentSignal() noexcept;

// The signal tried first when the first sampler claims one.
int firstCandidateSignal() noexcept;
}
