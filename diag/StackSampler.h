#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

#include "platform/ThreadSampler.h"

namespace zorvstall
{
// One captured call stack (program counter first, then return addresses outwards).
using Stack = zorvos::StackCapture;

// Takes `snapshots` samples of `thread`'s call stack, `pauseMs` apart, merges identical ones
// and returns them as text lines under a header naming `label`. The calling thread and 0 are
// never sampled. `stop`, when set, is asked before each snapshot (true: return nothing) and
// before each distinct stack is written (true: end with a "cut short" line).
juce::StringArray describe (zorvos::ThreadId thread, int snapshots, int pauseMs,
                            const juce::String& label, const std::function<bool()>& stop);

// "module  symbol +offset", "module +0xoffset" or "0xaddress" for a code address.
juce::String addressText (std::uint64_t address);
}
