#pragma once

#include "ui/Fonts.h"

#include <chrono>
#include <thread>

// Waits until no typeface warm-up job runs (a job marks its set warm a moment
// before it returns) and gives fontWarmState. The deadline is generous (sanitizer
// builds on a loaded machine take several seconds), so the wait itself never fails.
inline int waitForWarmUp()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while ((fontWarmState.load() == 1 || px04ui::warmUpRunning()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    return fontWarmState.load();
}

// Starts the typeface warm-up (nothing new when a processor has started it)
// and waits for it; true when the set is warm.
inline bool waitForWarmFonts()
{
    px04ui::warmFontsAsync();
    return waitForWarmUp() == 2;
}
