#pragma once

// Defaults of the parameters in plain units. The layout uses them, and the signal
// path falls back to them when a raw value is not finite (a host or a state block
// can deliver NaN, which the framework's range clamp lets through).
namespace px04::defaults
{
inline constexpr float input = 0.0f;
inline constexpr float threshold = -3.0f;
inline constexpr float weight = 40.0f;
inline constexpr float output = 0.0f;
inline constexpr float attack = 25.0f;
inline constexpr float release = 160.0f;
inline constexpr int ratio = 0;
inline constexpr float mix = 100.0f;
inline constexpr float sidechain = 80.0f;
inline constexpr bool compress = true;
inline constexpr int colour = 1;
inline constexpr int gainMode = 2;
inline constexpr bool bypass = false;
inline constexpr int mode = 0;
inline constexpr float upThreshold = -26.0f;
inline constexpr float upFloor = -50.0f;
inline constexpr float upRange = 8.0f;
inline constexpr float upRatio = 2.0f;
inline constexpr float upFocus = 30.0f;
inline constexpr float upRelease = 1000.0f;
inline constexpr float upHpf = 90.0f;
inline constexpr float upMix = 100.0f;
} // namespace px04::defaults
