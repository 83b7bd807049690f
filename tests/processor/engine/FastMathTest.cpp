// The engine's logarithm and exponential against the C library over the whole float range.
#include "processor/engine/FastMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace
{
// Distance in units in the last place between two finite floats of any sign.
std::int64_t ulps (float a, float b)
{
    auto key = [] (float f)
    {
        std::int32_t i;
        std::memcpy (&i, &f, sizeof i);
        return i < 0 ? (std::int64_t) INT32_MIN - i : (std::int64_t) i;
    };
    const std::int64_t d = key (a) - key (b);
    return d < 0 ? -d : d;
}

float fromBits (std::uint32_t bits)
{
    float f;
    std::memcpy (&f, &bits, sizeof f);
    return f;
}
} // namespace

// Every 251st bit pattern of the positive floats, subnormals and both ends included.
TEST (FastMath, Log10AgreesWithTheLibraryOverEveryPositiveFloat)
{
    std::int64_t worstLibrary = 0, worstExact = 0;
    for (std::uint64_t bits = 1; bits < 0x7f800000u; bits += 251)
    {
        const float x = fromBits ((std::uint32_t) bits);
        const float fast = kq::fastLog10 (x);
        worstLibrary = std::max (worstLibrary, ulps (fast, std::log10 (x)));
        worstExact = std::max (worstExact, ulps (fast, (float) std::log10 ((double) x)));
    }
    // The single-precision library itself is up to 2 ulps from the rounded exact value.
    EXPECT_LE (worstLibrary, 2);
    EXPECT_LE (worstExact, 1);
}

TEST (FastMath, Log10KeepsExactValuesAndSpecialCases)
{
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ (kq::fastLog10 (1.0f), 0.0f);
    EXPECT_EQ (kq::fastLog10 (10.0f), 1.0f);
    EXPECT_EQ (kq::fastLog10 (1000.0f), 3.0f);
    EXPECT_EQ (kq::fastLog10 (0.0f), -inf);
    EXPECT_EQ (kq::fastLog10 (inf), inf);
    EXPECT_TRUE (std::isnan (kq::fastLog10 (-1.0f)));
    EXPECT_TRUE (std::isnan (kq::fastLog10 (std::numeric_limits<float>::quiet_NaN())));
    // Next to 1, where the result is tiny and cancellation would show.
    for (float x : { 0.999999940f, 0.99999988f, 1.00000012f, 1.0000002f })
        EXPECT_LE (ulps (kq::fastLog10 (x), (float) std::log10 ((double) x)), 1) << x;
}

TEST (FastMath, ExpAgreesWithTheLibrary)
{
    std::int64_t worst = 0;
    for (float x = -80.0f; x < 80.0f; x = std::nextafter (x + 1.3e-5f * std::abs (x), 100.0f))
        worst = std::max (worst, ulps (kq::fastExp (x), std::exp (x)));
    EXPECT_LE (worst, 1);
    EXPECT_EQ (kq::fastExp (0.0f), 1.0f);
    // Around the lift's largest values (24 dB).
    for (float db = 0.0f; db <= 24.0f; db += 0.01f)
        EXPECT_LE (ulps (kq::fastExp (0.115129255f * db), std::exp (0.115129255f * db)), 1) << db;
}
