#pragma once

// The engine's lane types, floats processed side by side: one float for the recursions
// (PortableLane, SseLane), four (PortableQuad, SseQuad) for the filters and the group stages,
// and eight (Avx2Octet) for the group stages of the AVX2 kernel. The portable types are plain
// floats and arrays (which the compiler may vectorise for the target itself), the others SSE
// and AVX2 on x86-64; each primitive (loads and stores, arithmetic, selects and masks, the
// meters' sums, log10Of and expOf) exists once per instruction set. Each operation is one IEEE
// operation per lane, so results are the same on every path. KQ_QUAD_PORTABLE leaves the SSE
// and AVX2 types out, as on targets without them.

#include "processor/engine/FastMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if (defined(__SSE2__) || defined(_M_X64) || defined(__x86_64__)) && ! defined(KQ_QUAD_PORTABLE)
 #define KQ_QUAD_SSE 1
 #include <immintrin.h>
#else
 #define KQ_QUAD_SSE 0
#endif

// A third build of the stages for processors with AVX2, its group stages eight lanes wide,
// chosen at run time; it needs the compilers' per-function targets and processor tests.
#if KQ_QUAD_SSE && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
 #define KQ_ENGINE_AVX2 1
#else
 #define KQ_ENGINE_AVX2 0
#endif

namespace kq
{
// One float for the per-sample recursions, with the operations they need written so that a
// choice between two values needs no branch where the build allows it.
struct PortableLane
{
    float v;

    static PortableLane of (float x) noexcept { return { x }; }
    static PortableLane zero() noexcept { return { 0.0f }; }
    float value() const noexcept { return v; }
    void store (float* p) const noexcept { *p = v; }

    friend PortableLane operator+ (PortableLane a, PortableLane b) noexcept { return { a.v + b.v }; }
    friend PortableLane operator- (PortableLane a, PortableLane b) noexcept { return { a.v - b.v }; }
    friend PortableLane operator* (PortableLane a, PortableLane b) noexcept { return { a.v * b.v }; }
    // a < b ? b : a, and a < b ? a : b.
    friend PortableLane atLeast (PortableLane a, PortableLane b) noexcept { return { a.v < b.v ? b.v : a.v }; }
    friend PortableLane atMost (PortableLane a, PortableLane b) noexcept { return { a.v < b.v ? a.v : b.v }; }
    // a >= b ? x : 0.
    friend PortableLane whereAtLeast (PortableLane a, PortableLane b, PortableLane x) noexcept { return { a.v >= b.v ? x.v : 0.0f }; }
    // a > b ? x : y.
    friend PortableLane whereGreater (PortableLane a, PortableLane b, PortableLane x, PortableLane y) noexcept { return { a.v > b.v ? x.v : y.v }; }
};

struct PortableQuad
{
    static constexpr int lanes = 4;
    float v[4];

    static PortableQuad all (float a) noexcept { return { { a, a, a, a } }; }
    static PortableQuad zero() noexcept { return all (0.0f); }
    static PortableQuad of (float a, float b, float c, float d) noexcept { return { { a, b, c, d } }; }
    static PortableQuad load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
    static PortableQuad pairLow (const float* p) noexcept { return { { p[0], p[1], 0.0f, 0.0f } }; }
    static PortableQuad pairTwice (const float* p) noexcept { return { { p[0], p[1], p[0], p[1] } }; }
    static PortableQuad loadUnaligned (const float* p) noexcept { return load (p); }
    void store (float* p) const noexcept
    {
        for (int i = 0; i < 4; ++i)
            p[i] = v[i];
    }
    void storeUnaligned (float* p) const noexcept { store (p); }

    // 0 in the lanes that hold an infinity or a NaN (exponent bits all ones), tested on the bits
    // so that it holds under any floating-point settings.
    friend PortableQuad finiteOrZero (PortableQuad x) noexcept
    {
        PortableQuad r;
        for (int i = 0; i < 4; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, &x.v[i], sizeof bits);
            r.v[i] = (bits & 0x7f800000u) == 0x7f800000u ? 0.0f : x.v[i];
        }
        return r;
    }
    friend PortableQuad magnitude (PortableQuad x) noexcept { return { { std::fabs (x.v[0]), std::fabs (x.v[1]), std::fabs (x.v[2]), std::fabs (x.v[3]) } }; }
    float largest() const noexcept
    {
        const float a = v[0] < v[1] ? v[1] : v[0], b = v[2] < v[3] ? v[3] : v[2];
        return a < b ? b : a;
    }

    // Sums of squares in double precision, one partial sum per lane.
    struct Squares
    {
        double s[4] {};
        void add (PortableQuad x) noexcept
        {
            for (int i = 0; i < 4; ++i)
                s[i] += (double) x.v[i] * (double) x.v[i];
        }
        double total() const noexcept { return (s[0] + s[1]) + (s[2] + s[3]); }
    };

    using Lane = PortableLane;

    // The larger magnitude of lanes 0 and 1, as std::max would pick it.
    float maxAbsLow() const noexcept
    {
        const float a = v[0] < 0.0f ? -v[0] : v[0], b = v[1] < 0.0f ? -v[1] : v[1];
        return a < b ? b : a;
    }
    PortableLane maxAbsLane() const noexcept { return { maxAbsLow() }; }

    template <typename Op>
    static PortableQuad perLane (PortableQuad a, PortableQuad b, Op op) noexcept
    {
        return { { op (a.v[0], b.v[0]), op (a.v[1], b.v[1]), op (a.v[2], b.v[2]), op (a.v[3], b.v[3]) } };
    }
    friend PortableQuad operator+ (PortableQuad a, PortableQuad b) noexcept { return perLane (a, b, [] (float x, float y) { return x + y; }); }
    friend PortableQuad operator- (PortableQuad a, PortableQuad b) noexcept { return perLane (a, b, [] (float x, float y) { return x - y; }); }
    friend PortableQuad operator* (PortableQuad a, PortableQuad b) noexcept { return perLane (a, b, [] (float x, float y) { return x * y; }); }
    friend PortableQuad operator/ (PortableQuad a, PortableQuad b) noexcept { return perLane (a, b, [] (float x, float y) { return x / y; }); }
    // a < b ? b : a in every lane.
    friend PortableQuad atLeast (PortableQuad a, PortableQuad b) noexcept { return perLane (a, b, [] (float x, float y) { return x < y ? y : x; }); }
    // a < b ? a : b in every lane.
    friend PortableQuad atMost (PortableQuad a, PortableQuad b) noexcept { return perLane (a, b, [] (float x, float y) { return x < y ? x : y; }); }

    // Lane masks: 1 where the comparison holds, 0 elsewhere.
    template <typename Op>
    static PortableQuad test (PortableQuad a, PortableQuad b, Op op) noexcept
    {
        return perLane (a, b, [op] (float x, float y) { return op (x, y) ? 1.0f : 0.0f; });
    }
    friend PortableQuad greater (PortableQuad a, PortableQuad b) noexcept { return test (a, b, [] (float x, float y) { return x > y; }); }
    friend PortableQuad greaterOrEqual (PortableQuad a, PortableQuad b) noexcept { return test (a, b, [] (float x, float y) { return x >= y; }); }
    friend PortableQuad notEqual (PortableQuad a, PortableQuad b) noexcept { return test (a, b, [] (float x, float y) { return x != y; }); }
    friend PortableQuad both (PortableQuad a, PortableQuad b) noexcept { return test (a, b, [] (float x, float y) { return x != 0.0f && y != 0.0f; }); }
    // mask ? a : b in every lane.
    friend PortableQuad select (PortableQuad mask, PortableQuad a, PortableQuad b) noexcept
    {
        return { { mask.v[0] != 0.0f ? a.v[0] : b.v[0], mask.v[1] != 0.0f ? a.v[1] : b.v[1],
                   mask.v[2] != 0.0f ? a.v[2] : b.v[2], mask.v[3] != 0.0f ? a.v[3] : b.v[3] } };
    }
    bool anyLane() const noexcept { return v[0] != 0.0f || v[1] != 0.0f || v[2] != 0.0f || v[3] != 0.0f; }
    // (a0, b0, a1, b1) and (a2, b2, a3, b3).
    friend PortableQuad interleaveLow (PortableQuad a, PortableQuad b) noexcept { return { { a.v[0], b.v[0], a.v[1], b.v[1] } }; }
    friend PortableQuad interleaveHigh (PortableQuad a, PortableQuad b) noexcept { return { { a.v[2], b.v[2], a.v[3], b.v[3] } }; }

    bool allBelow (float limit) const noexcept
    {
        for (float x : v)
            if (! (x < limit && -x < limit))
                return false;
        return true;
    }

    friend void transpose (PortableQuad& a, PortableQuad& b, PortableQuad& c, PortableQuad& d) noexcept
    {
        const PortableQuad ta = a, tb = b, tc = c, td = d;
        a = { { ta.v[0], tb.v[0], tc.v[0], td.v[0] } };
        b = { { ta.v[1], tb.v[1], tc.v[1], td.v[1] } };
        c = { { ta.v[2], tb.v[2], tc.v[2], td.v[2] } };
        d = { { ta.v[3], tb.v[3], tc.v[3], td.v[3] } };
    }

    // From four samples' (a0, a1, b0, b1) at p: a0, a1, b0 and b1 of the four samples.
    friend void columnsOf (const float* p, PortableQuad& a0, PortableQuad& a1, PortableQuad& b0, PortableQuad& b1) noexcept
    {
        a0 = load (p);
        a1 = load (p + 4);
        b0 = load (p + 8);
        b1 = load (p + 12);
        transpose (a0, a1, b0, b1);
    }

    // fastLog10 and fastExp in every lane.
    friend PortableQuad log10Of (PortableQuad x) noexcept { return { { fastLog10 (x.v[0]), fastLog10 (x.v[1]), fastLog10 (x.v[2]), fastLog10 (x.v[3]) } }; }
    friend PortableQuad expOf (PortableQuad x) noexcept { return { { fastExp (x.v[0]), fastExp (x.v[1]), fastExp (x.v[2]), fastExp (x.v[3]) } }; }
};

#if KQ_QUAD_SSE
// The recursions' float in the lowest lane of an SSE register: the same single operations as
// plain floats, and masks instead of branches for the choices.
struct SseLane
{
    __m128 v;

    static SseLane of (float x) noexcept { return { _mm_set_ss (x) }; }
    static SseLane zero() noexcept { return { _mm_setzero_ps() }; }
    float value() const noexcept { return _mm_cvtss_f32 (v); }
    void store (float* p) const noexcept { _mm_store_ss (p, v); }

    friend SseLane operator+ (SseLane a, SseLane b) noexcept { return { _mm_add_ss (a.v, b.v) }; }
    friend SseLane operator- (SseLane a, SseLane b) noexcept { return { _mm_sub_ss (a.v, b.v) }; }
    friend SseLane operator* (SseLane a, SseLane b) noexcept { return { _mm_mul_ss (a.v, b.v) }; }
    // max_ss (b, a) is b > a ? b : a, the same pick as a < b ? b : a; min_ss (a, b) is a < b ? a : b.
    friend SseLane atLeast (SseLane a, SseLane b) noexcept { return { _mm_max_ss (b.v, a.v) }; }
    friend SseLane atMost (SseLane a, SseLane b) noexcept { return { _mm_min_ss (a.v, b.v) }; }
    // Only lane 0 counts: cmple_ss (b, a) is the test a >= b there.
    friend SseLane whereAtLeast (SseLane a, SseLane b, SseLane x) noexcept { return { _mm_and_ps (_mm_cmple_ss (b.v, a.v), x.v) }; }
    friend SseLane whereGreater (SseLane a, SseLane b, SseLane x, SseLane y) noexcept
    {
        const __m128 m = _mm_cmplt_ss (b.v, a.v);
        return { _mm_or_ps (_mm_and_ps (m, x.v), _mm_andnot_ps (m, y.v)) };
    }
};

struct SseQuad
{
    static constexpr int lanes = 4;
    __m128 v;

    static SseQuad all (float a) noexcept { return { _mm_set1_ps (a) }; }
    static SseQuad zero() noexcept { return { _mm_setzero_ps() }; }
    static SseQuad of (float a, float b, float c, float d) noexcept { return { _mm_set_ps (d, c, b, a) }; }
    static SseQuad load (const float* p) noexcept { return { _mm_load_ps (p) }; }
    // (p[0], p[1], 0, 0) and (p[0], p[1], p[0], p[1]) from an 8-byte aligned pair.
    static SseQuad pairLow (const float* p) noexcept { return { _mm_castpd_ps (_mm_load_sd ((const double*) p)) }; }
    static SseQuad pairTwice (const float* p) noexcept { return { _mm_castpd_ps (_mm_load1_pd ((const double*) p)) }; }
    static SseQuad loadUnaligned (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
    void store (float* p) const noexcept { _mm_store_ps (p, v); }
    void storeUnaligned (float* p) const noexcept { _mm_storeu_ps (p, v); }

    friend SseQuad finiteOrZero (SseQuad x) noexcept
    {
        const __m128i exponent = _mm_set1_epi32 (0x7f800000);
        const __m128i bits = _mm_castps_si128 (x.v);
        return { _mm_andnot_ps (_mm_castsi128_ps (_mm_cmpeq_epi32 (_mm_and_si128 (bits, exponent), exponent)), x.v) };
    }
    friend SseQuad magnitude (SseQuad x) noexcept { return { _mm_andnot_ps (_mm_set1_ps (-0.0f), x.v) }; }
    float largest() const noexcept
    {
        const __m128 pairs = _mm_max_ps (v, _mm_movehl_ps (v, v));
        return _mm_cvtss_f32 (_mm_max_ss (pairs, _mm_shuffle_ps (pairs, pairs, _MM_SHUFFLE (1, 1, 1, 1))));
    }

    struct Squares
    {
        __m128d low = _mm_setzero_pd(), high = _mm_setzero_pd();
        void add (SseQuad x) noexcept
        {
            const __m128d a = _mm_cvtps_pd (x.v), b = _mm_cvtps_pd (_mm_movehl_ps (x.v, x.v));
            low = _mm_add_pd (low, _mm_mul_pd (a, a));
            high = _mm_add_pd (high, _mm_mul_pd (b, b));
        }
        double total() const noexcept
        {
            alignas (16) double s[4];
            _mm_store_pd (s, low);
            _mm_store_pd (s + 2, high);
            return (s[0] + s[1]) + (s[2] + s[3]);
        }
    };

    using Lane = SseLane;

    // max_ss (b, a) is b > a ? b : a, the same pick as a < b ? b : a.
    SseLane maxAbsLane() const noexcept
    {
        const __m128 mag = _mm_andnot_ps (_mm_set1_ps (-0.0f), v);
        return { _mm_max_ss (_mm_shuffle_ps (mag, mag, _MM_SHUFFLE (1, 1, 1, 1)), mag) };
    }
    float maxAbsLow() const noexcept { return maxAbsLane().value(); }

    friend SseQuad operator+ (SseQuad a, SseQuad b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend SseQuad operator- (SseQuad a, SseQuad b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend SseQuad operator* (SseQuad a, SseQuad b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
    friend SseQuad operator/ (SseQuad a, SseQuad b) noexcept { return { _mm_div_ps (a.v, b.v) }; }
    friend SseQuad atLeast (SseQuad a, SseQuad b) noexcept { return { _mm_max_ps (b.v, a.v) }; }
    friend SseQuad atMost (SseQuad a, SseQuad b) noexcept { return { _mm_min_ps (a.v, b.v) }; }

    // Lane masks: all bits set where the comparison holds.
    friend SseQuad greater (SseQuad a, SseQuad b) noexcept { return { _mm_cmpgt_ps (a.v, b.v) }; }
    friend SseQuad greaterOrEqual (SseQuad a, SseQuad b) noexcept { return { _mm_cmpge_ps (a.v, b.v) }; }
    friend SseQuad notEqual (SseQuad a, SseQuad b) noexcept { return { _mm_cmpneq_ps (a.v, b.v) }; }
    friend SseQuad both (SseQuad a, SseQuad b) noexcept { return { _mm_and_ps (a.v, b.v) }; }
    friend SseQuad select (SseQuad mask, SseQuad a, SseQuad b) noexcept
    {
        return { _mm_or_ps (_mm_and_ps (mask.v, a.v), _mm_andnot_ps (mask.v, b.v)) };
    }
    bool anyLane() const noexcept { return _mm_movemask_ps (v) != 0; }
    friend SseQuad interleaveLow (SseQuad a, SseQuad b) noexcept { return { _mm_unpacklo_ps (a.v, b.v) }; }
    friend SseQuad interleaveHigh (SseQuad a, SseQuad b) noexcept { return { _mm_unpackhi_ps (a.v, b.v) }; }

    bool allBelow (float limit) const noexcept
    {
        const __m128 mag = _mm_andnot_ps (_mm_set1_ps (-0.0f), v);
        return _mm_movemask_ps (_mm_cmplt_ps (mag, _mm_set1_ps (limit))) == 15;
    }

    friend void transpose (SseQuad& a, SseQuad& b, SseQuad& c, SseQuad& d) noexcept { _MM_TRANSPOSE4_PS (a.v, b.v, c.v, d.v); }

    friend void columnsOf (const float* p, SseQuad& a0, SseQuad& a1, SseQuad& b0, SseQuad& b1) noexcept
    {
        a0 = load (p);
        a1 = load (p + 4);
        b0 = load (p + 8);
        b1 = load (p + 12);
        transpose (a0, a1, b0, b1);
    }

    // fastLog10 of four positive normal floats, with the same double-precision steps in every
    // lane (so the same results), two lanes at a time.
    friend SseQuad log10Of (SseQuad x) noexcept
    {
        const __m128i bits = _mm_castps_si128 (x.v);
        const __m128i e = _mm_sub_epi32 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (127));
        alignas (16) std::int32_t j[4];
        _mm_store_si128 ((__m128i*) j, _mm_and_si128 (_mm_srli_epi32 (bits, 16), _mm_set1_epi32 (127)));
        const __m128 m = _mm_castsi128_ps (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007fffff)), _mm_set1_epi32 (0x3f800000)));
        const auto& t = fastmath::tables;
        auto half = [] (__m128d md, __m128d ed, __m128d rec, __m128d base)
        {
            const __m128d r = _mm_sub_pd (_mm_mul_pd (md, rec), _mm_set1_pd (1.0));
            __m128d ln = _mm_add_pd (_mm_set1_pd (1.0 / 3.0), _mm_mul_pd (r, _mm_set1_pd (-1.0 / 4.0)));
            ln = _mm_add_pd (_mm_set1_pd (-1.0 / 2.0), _mm_mul_pd (r, ln));
            ln = _mm_add_pd (_mm_set1_pd (1.0), _mm_mul_pd (r, ln));
            ln = _mm_mul_pd (r, ln);
            const __m128d whole = _mm_add_pd (_mm_mul_pd (ed, _mm_set1_pd (0.30102999566398119521)), base);
            return _mm_cvtpd_ps (_mm_add_pd (whole, _mm_mul_pd (ln, _mm_set1_pd (0.43429448190325182765))));
        };
        const __m128 low = half (_mm_cvtps_pd (m), _mm_cvtepi32_pd (e), _mm_set_pd (t.reciprocal[j[1]], t.reciprocal[j[0]]),
                                 _mm_set_pd (t.log10Base[j[1]], t.log10Base[j[0]]));
        const __m128 high = half (_mm_cvtps_pd (_mm_movehl_ps (m, m)), _mm_cvtepi32_pd (_mm_shuffle_epi32 (e, _MM_SHUFFLE (3, 2, 3, 2))),
                                  _mm_set_pd (t.reciprocal[j[3]], t.reciprocal[j[2]]), _mm_set_pd (t.log10Base[j[3]], t.log10Base[j[2]]));
        return { _mm_movelh_ps (low, high) };
    }

    // fastExp of four floats (|x| < 80), with the same double-precision steps in every lane.
    friend SseQuad expOf (SseQuad x) noexcept
    {
        auto half = [] (__m128d xd)
        {
            const auto& t = fastmath::tables;
            const __m128d shifter = _mm_set1_pd (6755399441055744.0);
            const __m128d kd = _mm_sub_pd (_mm_add_pd (_mm_mul_pd (xd, _mm_set1_pd (46.166241308446828)), shifter), shifter);
            const __m128i k = _mm_cvttpd_epi32 (kd);
            alignas (16) std::int32_t ks[4];
            _mm_store_si128 ((__m128i*) ks, k);
            const __m128d r = _mm_sub_pd (xd, _mm_mul_pd (kd, _mm_set1_pd (0.021660849392498290)));
            __m128d poly = _mm_add_pd (_mm_set1_pd (1.0 / 6.0), _mm_mul_pd (r, _mm_set1_pd (1.0 / 24.0)));
            poly = _mm_add_pd (_mm_set1_pd (1.0 / 2.0), _mm_mul_pd (r, poly));
            poly = _mm_add_pd (_mm_set1_pd (1.0), _mm_mul_pd (r, poly));
            poly = _mm_add_pd (_mm_set1_pd (1.0), _mm_mul_pd (r, poly));
            const __m128i exponent = _mm_add_epi32 (_mm_srai_epi32 (k, 5), _mm_set1_epi32 (1023));
            const __m128i sign = _mm_srai_epi32 (exponent, 31);
            const __m128d scale = _mm_castsi128_pd (_mm_slli_epi64 (_mm_unpacklo_epi32 (exponent, sign), 52));
            const __m128d table = _mm_set_pd (t.twoToThe[ks[1] & 31], t.twoToThe[ks[0] & 31]);
            return _mm_cvtpd_ps (_mm_mul_pd (_mm_mul_pd (table, poly), scale));
        };
        const __m128 low = half (_mm_cvtps_pd (x.v)), high = half (_mm_cvtps_pd (_mm_movehl_ps (x.v, x.v)));
        return { _mm_movelh_ps (low, high) };
    }
};

#if KQ_ENGINE_AVX2
// Eight floats side by side with AVX2, for the stages that work on groups of samples in the
// AVX2 build; the same IEEE operation per lane as the four-lane types.
 #define KQ_AVX2 [[gnu::target ("avx2,fma")]]
struct Avx2Octet
{
    static constexpr int lanes = 8;
    __m256 v;

    KQ_AVX2 static Avx2Octet all (float a) noexcept { return { _mm256_set1_ps (a) }; }
    KQ_AVX2 static Avx2Octet zero() noexcept { return { _mm256_setzero_ps() }; }
    KQ_AVX2 static Avx2Octet load (const float* p) noexcept { return { _mm256_load_ps (p) }; }
    KQ_AVX2 static Avx2Octet loadUnaligned (const float* p) noexcept { return { _mm256_loadu_ps (p) }; }
    KQ_AVX2 void store (float* p) const noexcept { _mm256_store_ps (p, v); }
    KQ_AVX2 void storeUnaligned (float* p) const noexcept { _mm256_storeu_ps (p, v); }

    KQ_AVX2 friend Avx2Octet finiteOrZero (Avx2Octet x) noexcept
    {
        const __m256i exponent = _mm256_set1_epi32 (0x7f800000);
        const __m256i bits = _mm256_castps_si256 (x.v);
        return { _mm256_andnot_ps (_mm256_castsi256_ps (_mm256_cmpeq_epi32 (_mm256_and_si256 (bits, exponent), exponent)), x.v) };
    }
    KQ_AVX2 friend Avx2Octet magnitude (Avx2Octet x) noexcept { return { _mm256_andnot_ps (_mm256_set1_ps (-0.0f), x.v) }; }
    KQ_AVX2 float largest() const noexcept
    {
        __m128 m = _mm_max_ps (_mm256_castps256_ps128 (v), _mm256_extractf128_ps (v, 1));
        m = _mm_max_ps (m, _mm_movehl_ps (m, m));
        return _mm_cvtss_f32 (_mm_max_ss (m, _mm_shuffle_ps (m, m, _MM_SHUFFLE (1, 1, 1, 1))));
    }

    struct Squares
    {
        __m256d low, high;
        KQ_AVX2 Squares() noexcept : low (_mm256_setzero_pd()), high (_mm256_setzero_pd()) {}
        KQ_AVX2 void add (Avx2Octet x) noexcept
        {
            const __m256d a = _mm256_cvtps_pd (_mm256_castps256_ps128 (x.v)), b = _mm256_cvtps_pd (_mm256_extractf128_ps (x.v, 1));
            low = _mm256_add_pd (low, _mm256_mul_pd (a, a));
            high = _mm256_add_pd (high, _mm256_mul_pd (b, b));
        }
        // ((s0 + s1) + (s2 + s3)) + ((s4 + s5) + (s6 + s7)) over low = s0..s3, high = s4..s7,
        // the same sums in the same order, in registers.
        KQ_AVX2 double total() const noexcept
        {
            const __m256d pairs = _mm256_hadd_pd (low, high); // s0+s1, s4+s5, s2+s3, s6+s7
            const __m128d halves = _mm_add_pd (_mm256_castpd256_pd128 (pairs), _mm256_extractf128_pd (pairs, 1));
            return _mm_cvtsd_f64 (_mm_add_sd (halves, _mm_unpackhi_pd (halves, halves)));
        }
    };

    KQ_AVX2 friend Avx2Octet operator+ (Avx2Octet a, Avx2Octet b) noexcept { return { _mm256_add_ps (a.v, b.v) }; }
    KQ_AVX2 friend Avx2Octet operator- (Avx2Octet a, Avx2Octet b) noexcept { return { _mm256_sub_ps (a.v, b.v) }; }
    KQ_AVX2 friend Avx2Octet operator* (Avx2Octet a, Avx2Octet b) noexcept { return { _mm256_mul_ps (a.v, b.v) }; }
    KQ_AVX2 friend Avx2Octet operator/ (Avx2Octet a, Avx2Octet b) noexcept { return { _mm256_div_ps (a.v, b.v) }; }
    KQ_AVX2 friend Avx2Octet atLeast (Avx2Octet a, Avx2Octet b) noexcept { return { _mm256_max_ps (b.v, a.v) }; }
    KQ_AVX2 friend Avx2Octet atMost (Avx2Octet a, Avx2Octet b) noexcept { return { _mm256_min_ps (a.v, b.v) }; }

    KQ_AVX2 friend Avx2Octet greater (Avx2Octet a, Avx2Octet b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_GT_OQ) }; }
    KQ_AVX2 friend Avx2Octet greaterOrEqual (Avx2Octet a, Avx2Octet b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_GE_OQ) }; }
    KQ_AVX2 friend Avx2Octet notEqual (Avx2Octet a, Avx2Octet b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_NEQ_UQ) }; }
    KQ_AVX2 friend Avx2Octet both (Avx2Octet a, Avx2Octet b) noexcept { return { _mm256_and_ps (a.v, b.v) }; }
    KQ_AVX2 friend Avx2Octet select (Avx2Octet mask, Avx2Octet a, Avx2Octet b) noexcept { return { _mm256_blendv_ps (b.v, a.v, mask.v) }; }
    KQ_AVX2 bool anyLane() const noexcept { return _mm256_movemask_ps (v) != 0; }
    // The first and the second eight floats of the pairs (a0, b0, a1, b1, ...).
    KQ_AVX2 friend Avx2Octet interleaveLow (Avx2Octet a, Avx2Octet b) noexcept
    {
        return { _mm256_permute2f128_ps (_mm256_unpacklo_ps (a.v, b.v), _mm256_unpackhi_ps (a.v, b.v), 0x20) };
    }
    KQ_AVX2 friend Avx2Octet interleaveHigh (Avx2Octet a, Avx2Octet b) noexcept
    {
        return { _mm256_permute2f128_ps (_mm256_unpacklo_ps (a.v, b.v), _mm256_unpackhi_ps (a.v, b.v), 0x31) };
    }

    KQ_AVX2 friend void columnsOf (const float* p, Avx2Octet& a0, Avx2Octet& a1, Avx2Octet& b0, Avx2Octet& b1) noexcept
    {
        __m128 lo[4], hi[4];
        for (int r = 0; r < 4; ++r)
        {
            lo[r] = _mm_load_ps (p + 4 * r);
            hi[r] = _mm_load_ps (p + 16 + 4 * r);
        }
        _MM_TRANSPOSE4_PS (lo[0], lo[1], lo[2], lo[3]);
        _MM_TRANSPOSE4_PS (hi[0], hi[1], hi[2], hi[3]);
        a0 = { _mm256_set_m128 (hi[0], lo[0]) };
        a1 = { _mm256_set_m128 (hi[1], lo[1]) };
        b0 = { _mm256_set_m128 (hi[2], lo[2]) };
        b1 = { _mm256_set_m128 (hi[3], lo[3]) };
    }

    // fastLog10 and fastExp of eight lanes, four at a time in double precision, with the same
    // steps as the other types.
    KQ_AVX2 static __m128 log10Half (__m128 m, __m128i e, __m128i index) noexcept
    {
        const auto& t = fastmath::tables;
        alignas (16) std::int32_t j[4];
        _mm_store_si128 ((__m128i*) j, index);
        const __m256d reciprocal = _mm256_set_pd (t.reciprocal[j[3]], t.reciprocal[j[2]], t.reciprocal[j[1]], t.reciprocal[j[0]]);
        const __m256d base = _mm256_set_pd (t.log10Base[j[3]], t.log10Base[j[2]], t.log10Base[j[1]], t.log10Base[j[0]]);
        const __m256d r = _mm256_sub_pd (_mm256_mul_pd (_mm256_cvtps_pd (m), reciprocal), _mm256_set1_pd (1.0));
        __m256d ln = _mm256_add_pd (_mm256_set1_pd (1.0 / 3.0), _mm256_mul_pd (r, _mm256_set1_pd (-1.0 / 4.0)));
        ln = _mm256_add_pd (_mm256_set1_pd (-1.0 / 2.0), _mm256_mul_pd (r, ln));
        ln = _mm256_add_pd (_mm256_set1_pd (1.0), _mm256_mul_pd (r, ln));
        ln = _mm256_mul_pd (r, ln);
        const __m256d whole = _mm256_add_pd (_mm256_mul_pd (_mm256_cvtepi32_pd (e), _mm256_set1_pd (0.30102999566398119521)), base);
        return _mm256_cvtpd_ps (_mm256_add_pd (whole, _mm256_mul_pd (ln, _mm256_set1_pd (0.43429448190325182765))));
    }

    KQ_AVX2 friend Avx2Octet log10Of (Avx2Octet x) noexcept
    {
        const __m256i bits = _mm256_castps_si256 (x.v);
        const __m256i e = _mm256_sub_epi32 (_mm256_srli_epi32 (bits, 23), _mm256_set1_epi32 (127));
        const __m256i j = _mm256_and_si256 (_mm256_srli_epi32 (bits, 16), _mm256_set1_epi32 (127));
        const __m256 m = _mm256_castsi256_ps (_mm256_or_si256 (_mm256_and_si256 (bits, _mm256_set1_epi32 (0x007fffff)), _mm256_set1_epi32 (0x3f800000)));
        const __m128 low = log10Half (_mm256_castps256_ps128 (m), _mm256_castsi256_si128 (e), _mm256_castsi256_si128 (j));
        const __m128 high = log10Half (_mm256_extractf128_ps (m, 1), _mm256_extracti128_si256 (e, 1), _mm256_extracti128_si256 (j, 1));
        return { _mm256_set_m128 (high, low) };
    }

    KQ_AVX2 static __m128 expHalf (__m128 x) noexcept
    {
        const auto& t = fastmath::tables;
        const __m256d xd = _mm256_cvtps_pd (x);
        const __m256d shifter = _mm256_set1_pd (6755399441055744.0);
        const __m256d kd = _mm256_sub_pd (_mm256_add_pd (_mm256_mul_pd (xd, _mm256_set1_pd (46.166241308446828)), shifter), shifter);
        const __m128i k = _mm256_cvttpd_epi32 (kd);
        const __m256d r = _mm256_sub_pd (xd, _mm256_mul_pd (kd, _mm256_set1_pd (0.021660849392498290)));
        __m256d poly = _mm256_add_pd (_mm256_set1_pd (1.0 / 6.0), _mm256_mul_pd (r, _mm256_set1_pd (1.0 / 24.0)));
        poly = _mm256_add_pd (_mm256_set1_pd (1.0 / 2.0), _mm256_mul_pd (r, poly));
        poly = _mm256_add_pd (_mm256_set1_pd (1.0), _mm256_mul_pd (r, poly));
        poly = _mm256_add_pd (_mm256_set1_pd (1.0), _mm256_mul_pd (r, poly));
        const __m256i exponent = _mm256_cvtepi32_epi64 (_mm_add_epi32 (_mm_srai_epi32 (k, 5), _mm_set1_epi32 (1023)));
        const __m256d scale = _mm256_castsi256_pd (_mm256_slli_epi64 (exponent, 52));
        alignas (16) std::int32_t ks[4];
        _mm_store_si128 ((__m128i*) ks, _mm_and_si128 (k, _mm_set1_epi32 (31)));
        const __m256d table = _mm256_set_pd (t.twoToThe[ks[3]], t.twoToThe[ks[2]], t.twoToThe[ks[1]], t.twoToThe[ks[0]]);
        return _mm256_cvtpd_ps (_mm256_mul_pd (_mm256_mul_pd (table, poly), scale));
    }

    KQ_AVX2 friend Avx2Octet expOf (Avx2Octet x) noexcept
    {
        return { _mm256_set_m128 (expHalf (_mm256_extractf128_ps (x.v, 1)), expHalf (_mm256_castps256_ps128 (x.v))) };
    }
};
 #undef KQ_AVX2
#endif

using Quad = SseQuad;
#else
using Quad = PortableQuad;
#endif

// Four independent transposed direct form II sections, one per lane.
template <typename Q>
struct QuadBiquad
{
    Q b0, b1, b2, a1, a2, s1, s2;

    Q process (Q x) noexcept { return processWith (s1, s2, x); }

    // The same with the state held elsewhere (in registers of a loop).
    Q processWith (Q& state1, Q& state2, Q x) const noexcept
    {
        const Q y = b0 * x + state1;
        state1 = b1 * x - a1 * y + state2;
        state2 = b2 * x - a2 * y;
        return y;
    }

    // The same section with each state update's terms added in another order, so that the
    // output's feedback waits on one multiply and one subtraction instead of three steps.
    // Results move only in the last bits; for filters whose output is not compared against
    // a threshold.
    Q processShort (Q x) noexcept { return processShortWith (s1, s2, x); }

    Q processShortWith (Q& state1, Q& state2, Q x) const noexcept
    {
        const Q y = b0 * x + state1;
        state1 = (b1 * x + state2) - a1 * y;
        state2 = b2 * x - a2 * y;
        return y;
    }
};
} // namespace kq
