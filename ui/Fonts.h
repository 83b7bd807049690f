#pragma once

#include <array>
#include <atomic>
#include <juce_graphics/juce_graphics.h>

// The panel's typefaces: one condensed family in two styles, embedded in the
// plug-in, shared by every painter of the kit and the editor.

// 0: a typeface set has just been made and is not warm; 1: a warm-up is
// running; 2: warm, or no warm-up could be started.
extern std::atomic<int> fontWarmState;

// Set by the first warm-up job, so the framework preload runs once per process.
extern std::atomic<bool> preloadStarted;

// The preload's report ("WritingToolsUI loaded in 41.3 ms, ..."); empty until
// the preload has finished. Read and written only under preloadLock.
extern juce::String preloadResult;
extern juce::SpinLock preloadLock;

namespace px04ui
{
// The process-wide typeface set, held through juce::SharedResourcePointer<Fonts>.
// Making a set resets fontWarmState to 0.
struct Fonts
{
    Fonts();

    // Slots: 0 sans weight 0, 1 sans weight 1, 2 sans bold, 3 mono, 4 mono bold.
    // Slots 1 and 3 share the regular face, 2 and 4 the bold one. A face the
    // system cannot make stays empty.
    std::array<juce::Typeface::Ptr, 5> faces;
};

// The panel's sans font: weight 1 uses slot 1, weight 2 or more the bold face,
// anything else slot 0. tracking is the kerning factor.
juce::Font sans (float height, int weight, float tracking);

// The font of read-outs and menus (same family); tracking is always 0.
juce::Font mono (float height, bool bold, float unused = 0.0f);

// Starts the background warm-up if a new typeface set has not been warmed yet.
void warmFontsAsync();

// True while a warm-up job has not returned. A job marks its set warm before it
// lets go of the set (a last release destroys the set on the job's thread), so
// whoever must outlive the job waits for this, not only for fontWarmState.
bool warmUpRunning();

// Called by a warm-up job between marking its set warm and letting go of it,
// when set: lets tests hold a job there. Empty in the plug-in.
extern std::atomic<void (*)()> warmUpEndingHook;
} // namespace px04ui
