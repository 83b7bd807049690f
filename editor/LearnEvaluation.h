#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace px04
{
// Where LEARN puts the upward compressor after one listening window.
struct LearnResult
{
    float thresholdDb = 0.0f;
    float floorDb = 0.0f;
};

// Reads a 96-bin level histogram (bin b counts levels from b - 96 dB up to
// b - 95 dB) and returns the threshold and floor it suggests, or nothing when
// the window held too few levels to judge (near-silence).
std::optional<LearnResult> evaluateLearn (const std::array<std::uint32_t, 96>& counts);
} // namespace px04
