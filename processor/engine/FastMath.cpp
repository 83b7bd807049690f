#include "processor/engine/FastMath.h"

namespace kq::fastmath
{
Tables::Tables() noexcept
{
    reciprocal[0] = 1.0;
    for (int j = 1; j < 128; ++j)
        reciprocal[j] = 1.0 / (1.0 + (j + 0.5) / 128.0);
    // Likewise the last interval scales by exactly 1/2, so values just below a power of two
    // lose nothing to cancellation.
    reciprocal[127] = 0.5;
    for (int j = 0; j < 128; ++j)
        log10Base[j] = -std::log10 (reciprocal[j]);
    for (int j = 0; j < 32; ++j)
        twoToThe[j] = std::exp2 (j / 32.0);
}

const Tables tables;
} // namespace kq::fastmath
