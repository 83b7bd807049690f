#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kq
{
// The values the engine takes from the parameters, once per block.
struct Params
{
    float inputDb = 0.0f;
    float outputDb = 0.0f;
    bool gainModeOn = true;
    float upThreshold = -26.0f, upFloor = -50.0f, upRange = 8.0f, upRatio = 2.0f;
    float upFocus = 30.0f, upRelease = 1000.0f, upHpf = 90.0f;
    float upMix = 1.0f;
    int colour = 1;
    bool bypassed = false;
};

// The upward compressor. Placeholder interface; the signal path fills it in.
class Engine
{
public:
    void prepare (double sampleRate, const Params& params);

    // Per-block values from the current parameters.
    void beginBlock (const Params& params);

    // Processes n samples in place; ch1 is null for a mono layout. learnTick is the
    // running sample count for the histogram cadence. Returns the run's largest lift in dB.
    float processRun (float* ch0, float* ch1, int n, std::uint32_t learnTick);

    double rate = 48000.0;
    int lookahead = 72;
    std::array<std::uint32_t, 96> learnBins {};
};
} // namespace kq
