#pragma once

#include "ui/Fonts.h"

#include <juce_core/juce_core.h>

// Starts the typeface warm-up (a no-op when a processor has started it) and
// waits up to thirty seconds for it to finish (sanitizer builds on a loaded
// machine take several); true when it has.
inline bool waitForWarmFonts()
{
    px04ui::warmFontsAsync();
    for (int i = 0; i < 3000 && fontWarmState.load() != 2; ++i)
        juce::Thread::sleep (10);
    return fontWarmState.load() == 2;
}
