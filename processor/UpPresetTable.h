#pragma once

#include <array>

// The Bottom Up presets: the values each gives seven parameters. The host's programs are
// "Default" and these, program p being row p - 1. Plain C++, so that the VST3 soak host, which
// links no JUCE, expects what the plug-in sets.
namespace px04
{
struct UpPreset
{
    const char* name;
    float upRange, upRatio, upFocus, upRelease, upHpf, upMix;
    int colour; // 0 Warm, 1 Neutral, 2 Bite
};

inline constexpr std::array<UpPreset, 8> upPresets { {
    //  name                 range ratio  focus   release upHpf  upMix  colour
    { "Snare Body",          9.0f, 2.0f,  60.0f,  1000.0f, 120.0f, 100.0f, 0 },
    { "Toms",               10.0f, 2.0f,  70.0f,  1000.0f,  70.0f, 100.0f, 0 },
    { "Ghost Notes",         8.0f, 2.5f, -60.0f,   150.0f, 120.0f, 100.0f, 2 },
    { "Clean Guitar",        8.0f, 2.0f,  40.0f,  1000.0f,  90.0f, 100.0f, 1 },
    { "Vocal",               6.0f, 1.6f,   0.0f,  1000.0f, 100.0f, 100.0f, 1 },
    { "Brass & Strings",     6.0f, 1.8f,  20.0f,  1000.0f,  80.0f, 100.0f, 1 },
    { "Bass",                8.0f, 2.0f,  50.0f,  1000.0f,   0.0f, 100.0f, 0 },
    { "Drum Bus Parallel",  10.0f, 3.0f,  40.0f,  1000.0f, 100.0f,  45.0f, 0 },
} };
} // namespace px04
