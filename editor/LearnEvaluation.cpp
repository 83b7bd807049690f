#include "editor/LearnEvaluation.h"

#include <algorithm>

namespace px04
{
namespace
{
constexpr int numBins = 96;
constexpr std::uint64_t minimumCounts = 200;

// Smallest bin at which the running sum reaches q percent of the total.
int percentileBin (const std::array<std::uint32_t, 96>& c, std::uint64_t total, std::uint64_t q)
{
    std::uint64_t running = 0;
    for (int i = 0; i < numBins; ++i)
    {
        running += c[(size_t) i];
        if (100 * running >= q * total)
            return i;
    }
    return numBins - 1;
}

std::uint64_t sumBins (const std::array<std::uint32_t, 96>& c, int first, int last)
{
    std::uint64_t s = 0;
    for (int i = std::max (first, 0); i <= std::min (last, numBins - 1); ++i)
        s += c[(size_t) i];
    return s;
}
} // namespace

std::optional<LearnResult> evaluateLearn (const std::array<std::uint32_t, 96>& c)
{
    const std::uint64_t total = sumBins (c, 0, numBins - 1);
    if (total < minimumCounts)
        return std::nullopt;

    const int p2 = percentileBin (c, total, 2);
    const int p50 = percentileBin (c, total, 50);
    const int p90 = percentileBin (c, total, 90);

    // Dynamic material is judged by its loud end, steady material by its median.
    const float level = (p90 - p50 >= 13) ? (float) (p90 - 96) - 6.0f
                                          : (float) (p50 - 96);
    const float t = std::max (std::min (level, -12.0f), -54.0f);

    // A noise floor is a pile at the quiet end that stands out from the body
    // of the material between it and the loud end.
    const std::uint64_t pile = sumBins (c, std::max (p2, 1) - 1, std::min (p2, 93) + 2);
    double q = 0.0;
    if (p2 <= 89)
    {
        const int e = std::max (p90, p2 + 6);
        q = 4.0 * (double) sumBins (c, p2 + 6, e) / (double) (e - p2 - 5);
    }
    const bool noiseFloor = (double) pile > 2.5 * q;

    float n = 5.0f;
    if (noiseFloor)
    {
        if (p2 <= 94)
        {
            for (int j = p2 + 1; j < numBins; ++j)
            {
                if ((double) c[(size_t) j] <= q / 2.0)
                {
                    n = (float) (j - 91);
                    break;
                }
            }
        }
    }
    else
    {
        n = std::max (t - 44.0f, (float) (p2 - 96) - 8.0f);
    }

    float f = std::min (t - 12.0f, n);
    f = std::max (std::min (f, -20.0f), -72.0f);
    return LearnResult { std::max (f + 12.0f, t), f };
}
} // namespace px04
