#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace kq
{
// Logarithm and exponential for the per-sample engine: as exact as the C library's
// single-precision functions (the work is done in double precision from small tables and
// rounded once), without a library call.
namespace fastmath
{
    struct Tables
    {
        // For mantissas in [1 + j/128, 1 + (j+1)/128): the reciprocal of the interval's middle
        // (1 and 1/2 at the ends, so that values at and next to powers of two stay exact)
        // and log10 of its inverse.
        double reciprocal[128];
        double log10Base[128];
        // 2^(j/32).
        double twoToThe[32];
    };

    extern const Tables tables;
} // namespace fastmath

// log10 of a float. Positive normal numbers take the fast path; zero, subnormals,
// negatives, infinities and NaN go to the library.
inline float fastLog10 (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    if (bits - 0x00800000u >= 0x7f000000u)
        return std::log10 (x);

    // x = 2^e * m, m in [1, 2); m is scaled by a table reciprocal to within 1/256 of 1.
    const int e = (int) (bits >> 23) - 127;
    const std::uint32_t j = (bits >> 16) & 127u;
    const std::uint32_t mbits = (bits & 0x007fffffu) | 0x3f800000u;
    float m;
    std::memcpy (&m, &mbits, sizeof m);
    const double r = (double) m * fastmath::tables.reciprocal[j] - 1.0;
    const double lnRatio = r * (1.0 + r * (-1.0 / 2.0 + r * (1.0 / 3.0 + r * (-1.0 / 4.0))));
    return (float) (((double) e * 0.30102999566398119521 + fastmath::tables.log10Base[j]) + lnRatio * 0.43429448190325182765);
}

// e^x for finite x with |x| < 80 (the lift stays far inside).
inline float fastExp (float x) noexcept
{
    // x = (32n + j) ln2 / 32 + r, |r| <= ln2 / 64.
    const double shifter = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer
    const double kd = ((double) x * 46.166241308446828 + shifter) - shifter;
    const int k = (int) kd;
    const double r = (double) x - kd * 0.021660849392498290;
    const double poly = 1.0 + r * (1.0 + r * (1.0 / 2.0 + r * (1.0 / 6.0 + r * (1.0 / 24.0))));
    const std::uint64_t scaleBits = (std::uint64_t) ((std::int64_t) (k >> 5) + 1023) << 52;
    double scale;
    std::memcpy (&scale, &scaleBits, sizeof scale);
    return (float) (fastmath::tables.twoToThe[k & 31] * poly * scale);
}
} // namespace kq
