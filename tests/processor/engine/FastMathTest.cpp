// The engine's logarithm and exponential against the C library over the whole float range, and
// the group types' versions against them.
#include "LaneTypes.h"
#include "tests/support/CaseName.h"

#include "processor/engine/FastMath.h"
#include "processor/engine/Quad.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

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

namespace
{
// The logarithm's inputs in the engine: envelopes above 0.000001 (and the slow envelope held at
// that) up to far above the detector's limit of 2^20. Every 127th bit pattern, which steps
// through every exponent and every table interval of the mantissa, and each power of two with
// the float just below it.
std::vector<float> logInputs()
{
    std::vector<float> xs;
    const auto first = std::bit_cast<std::uint32_t> (0.000001f), last = std::bit_cast<std::uint32_t> (16777216.0f);
    for (std::uint32_t bits = first; bits <= last; bits += 127)
        xs.push_back (fromBits (bits));
    for (int e = -19; e <= 24; ++e)
    {
        xs.push_back (std::ldexp (1.0f, e));
        xs.push_back (std::nextafter (std::ldexp (1.0f, e), 0.0f));
    }
    return xs;
}

// The exponential's: 0.115129255 times lifts from 0 up to twice the largest range (24 dB), every
// 61st bit pattern, and arguments of either sign out to 80, every 509th.
std::vector<float> expInputs()
{
    std::vector<float> xs { 0.0f, -0.0f };
    for (std::uint32_t bits = std::bit_cast<std::uint32_t> (0.00001f); bits <= std::bit_cast<std::uint32_t> (48.0f); bits += 61)
        xs.push_back (0.115129255f * fromBits (bits));
    for (std::uint32_t bits = std::bit_cast<std::uint32_t> (1e-10f); bits < std::bit_cast<std::uint32_t> (80.0f); bits += 509)
    {
        xs.push_back (fromBits (bits));
        xs.push_back (-fromBits (bits));
    }
    return xs;
}

// The inputs through group (log10Of or expOf) on the group type V, a whole group at a
// time (the last one padded with 1), expected in every lane to equal the scalar function's bits.
template <typename V, typename Group>
void expectLanesAsScalar (const std::vector<float>& xs, Group group, float (*scalar) (float))
{
    std::vector<float> in (xs), out (xs.size() + 8);
    in.resize ((xs.size() + 7) / 8 * 8, 1.0f);
    kqtest::runOn<V> ([&]<typename T>() {
        for (size_t i = 0; i < in.size(); i += T::lanes)
            group (T::loadUnaligned (in.data() + i)).storeUnaligned (out.data() + i);
    });
    int wrong = 0;
    for (size_t i = 0; i < xs.size(); ++i)
        if (std::bit_cast<std::uint32_t> (out[i]) != std::bit_cast<std::uint32_t> (scalar (xs[i])) && ++wrong <= 5)
            ADD_FAILURE() << "x = " << xs[i] << " (lane " << i % V::lanes << "): " << out[i] << ", the scalar function " << scalar (xs[i]);
    EXPECT_EQ (wrong, 0) << "of " << xs.size();
}

template <typename V>
void expectLog10() { expectLanesAsScalar<V> (logInputs(), [] (auto x) { return log10Of (x); }, kq::fastLog10); }

template <typename V>
void expectExp() { expectLanesAsScalar<V> (expInputs(), [] (auto x) { return expOf (x); }, kq::fastExp); }

struct LanesCase
{
    const char* what;
    bool (*runsHere)();
    void (*expect)();
};

void PrintTo (const LanesCase& c, std::ostream* os) { *os << c.what; }

const LanesCase lanesCases[] = {
    { "log10 on PortableQuad", kqtest::runsHere<kq::PortableQuad>, expectLog10<kq::PortableQuad> },
    { "exp on PortableQuad", kqtest::runsHere<kq::PortableQuad>, expectExp<kq::PortableQuad> },
#if KQ_QUAD_SSE
    { "log10 on SseQuad", kqtest::runsHere<kq::SseQuad>, expectLog10<kq::SseQuad> },
    { "exp on SseQuad", kqtest::runsHere<kq::SseQuad>, expectExp<kq::SseQuad> },
#endif
#if KQ_ENGINE_AVX2
    { "log10 on Avx2Octet", kqtest::runsHere<kq::Avx2Octet>, expectLog10<kq::Avx2Octet> },
    { "exp on Avx2Octet", kqtest::runsHere<kq::Avx2Octet>, expectExp<kq::Avx2Octet> },
#endif
};
} // namespace

// The group types' vector logarithm and exponential repeat the scalar functions' steps with the
// same tables and polynomials: over the engine's domain they give the same bits in every lane.
class FastMathLanes : public ::testing::TestWithParam<LanesCase> {};

TEST_P (FastMathLanes, GiveTheScalarFunctionsBitsInEveryLane)
{
    const auto& c = GetParam();
    if (! c.runsHere())
        GTEST_SKIP() << "this processor has no AVX2";
    c.expect();
}

INSTANTIATE_TEST_SUITE_P (Engine, FastMathLanes, ::testing::ValuesIn (lanesCases), kqtest::NamedByWhat {});
