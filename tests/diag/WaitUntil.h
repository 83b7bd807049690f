#pragma once

#include <juce_events/juce_events.h>

#include <chrono>
#include <thread>

// Waits for a condition instead of a fixed time: shared, loaded machines can take far longer
// than usual, so the deadline is generous and only ends a wait that is never going to end.
template <typename Condition>
bool waitUntil (Condition&& condition, int ms = 20000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

// The same on the message thread, which keeps dispatching messages while it waits.
template <typename Condition>
bool runMessageLoopUntil (Condition&& condition, int ms = 20000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    return true;
}
