#pragma once

#include <algorithm>

namespace kq
{
inline constexpr int runGridSize = 64;

// Splits a block of numSamples into runs that end on a 64-sample grid carried over
// from one block to the next in gridPosition (0..63). Calls run (offset, length)
// for each run in order. Per-run work then lands on the same samples whatever
// block sizes the host uses.
template <typename RunFunction>
void forEachRun (int& gridPosition, int numSamples, RunFunction&& run)
{
    for (int p = 0; p < numSamples;)
    {
        const int n = std::min (numSamples - p, runGridSize - gridPosition);
        run (p, n);
        p += n;
        gridPosition = (gridPosition + n) % runGridSize;
    }
}
} // namespace kq
