#pragma once

// Four floats processed side by side: SSE on x86-64, plain arrays elsewhere (which the
// compiler may vectorise for the target itself). Each operation is one IEEE operation per
// lane, so results are the same on every path.

#if (defined(__SSE2__) || defined(_M_X64) || defined(__x86_64__)) && ! defined(KQ_QUAD_PORTABLE)
 #define KQ_QUAD_SSE 1
 #include <emmintrin.h>
#else
 #define KQ_QUAD_SSE 0
#endif

namespace kq
{
#if KQ_QUAD_SSE
struct Quad
{
    __m128 v;

    static Quad all (float a) noexcept { return { _mm_set1_ps (a) }; }
    static Quad zero() noexcept { return { _mm_setzero_ps() }; }
    static Quad of (float a, float b, float c, float d) noexcept { return { _mm_set_ps (d, c, b, a) }; }
    static Quad load (const float* p) noexcept { return { _mm_load_ps (p) }; }
    // (p[0], p[1], 0, 0) and (p[0], p[1], p[0], p[1]) from an 8-byte aligned pair.
    static Quad pairLow (const float* p) noexcept { return { _mm_castpd_ps (_mm_load_sd ((const double*) p)) }; }
    static Quad pairTwice (const float* p) noexcept { return { _mm_castpd_ps (_mm_load1_pd ((const double*) p)) }; }
    void store (float* p) const noexcept { _mm_store_ps (p, v); }

    // The larger magnitude of lanes 0 and 1, as std::max would pick it.
    float maxAbsLow() const noexcept
    {
        const __m128 mag = _mm_andnot_ps (_mm_set1_ps (-0.0f), v);
        const float a = _mm_cvtss_f32 (mag), b = _mm_cvtss_f32 (_mm_shuffle_ps (mag, mag, _MM_SHUFFLE (1, 1, 1, 1)));
        return a < b ? b : a;
    }

    friend Quad operator+ (Quad a, Quad b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend Quad operator- (Quad a, Quad b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend Quad operator* (Quad a, Quad b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
    friend Quad operator/ (Quad a, Quad b) noexcept { return { _mm_div_ps (a.v, b.v) }; }
    // a < b ? b : a in every lane.
    friend Quad atLeast (Quad a, Quad b) noexcept { return { _mm_max_ps (b.v, a.v) }; }
    // a < b ? a : b in every lane.
    friend Quad atMost (Quad a, Quad b) noexcept { return { _mm_min_ps (a.v, b.v) }; }

    // Lane masks: all bits set where the comparison holds.
    friend Quad greater (Quad a, Quad b) noexcept { return { _mm_cmpgt_ps (a.v, b.v) }; }
    friend Quad greaterOrEqual (Quad a, Quad b) noexcept { return { _mm_cmpge_ps (a.v, b.v) }; }
    friend Quad notEqual (Quad a, Quad b) noexcept { return { _mm_cmpneq_ps (a.v, b.v) }; }
    friend Quad both (Quad a, Quad b) noexcept { return { _mm_and_ps (a.v, b.v) }; }
    // mask ? a : b in every lane.
    friend Quad select (Quad mask, Quad a, Quad b) noexcept
    {
        return { _mm_or_ps (_mm_and_ps (mask.v, a.v), _mm_andnot_ps (mask.v, b.v)) };
    }
    bool anyLane() const noexcept { return _mm_movemask_ps (v) != 0; }
    // (a0, b0, a1, b1) and (a2, b2, a3, b3).
    friend Quad interleaveLow (Quad a, Quad b) noexcept { return { _mm_unpacklo_ps (a.v, b.v) }; }
    friend Quad interleaveHigh (Quad a, Quad b) noexcept { return { _mm_unpackhi_ps (a.v, b.v) }; }

    bool allBelow (float limit) const noexcept
    {
        const __m128 mag = _mm_andnot_ps (_mm_set1_ps (-0.0f), v);
        return _mm_movemask_ps (_mm_cmplt_ps (mag, _mm_set1_ps (limit))) == 15;
    }
};

inline void transpose (Quad& a, Quad& b, Quad& c, Quad& d) noexcept { _MM_TRANSPOSE4_PS (a.v, b.v, c.v, d.v); }
#else
struct Quad
{
    float v[4];

    static Quad all (float a) noexcept { return { { a, a, a, a } }; }
    static Quad zero() noexcept { return all (0.0f); }
    static Quad of (float a, float b, float c, float d) noexcept { return { { a, b, c, d } }; }
    static Quad load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
    static Quad pairLow (const float* p) noexcept { return { { p[0], p[1], 0.0f, 0.0f } }; }
    static Quad pairTwice (const float* p) noexcept { return { { p[0], p[1], p[0], p[1] } }; }
    void store (float* p) const noexcept
    {
        for (int i = 0; i < 4; ++i)
            p[i] = v[i];
    }

    float maxAbsLow() const noexcept
    {
        const float a = v[0] < 0.0f ? -v[0] : v[0], b = v[1] < 0.0f ? -v[1] : v[1];
        return a < b ? b : a;
    }

    template <typename Op>
    static Quad lanes (Quad a, Quad b, Op op) noexcept { return { { op (a.v[0], b.v[0]), op (a.v[1], b.v[1]), op (a.v[2], b.v[2]), op (a.v[3], b.v[3]) } }; }
    friend Quad operator+ (Quad a, Quad b) noexcept { return lanes (a, b, [] (float x, float y) { return x + y; }); }
    friend Quad operator- (Quad a, Quad b) noexcept { return lanes (a, b, [] (float x, float y) { return x - y; }); }
    friend Quad operator* (Quad a, Quad b) noexcept { return lanes (a, b, [] (float x, float y) { return x * y; }); }
    friend Quad operator/ (Quad a, Quad b) noexcept { return lanes (a, b, [] (float x, float y) { return x / y; }); }
    friend Quad atLeast (Quad a, Quad b) noexcept { return lanes (a, b, [] (float x, float y) { return x < y ? y : x; }); }
    friend Quad atMost (Quad a, Quad b) noexcept { return lanes (a, b, [] (float x, float y) { return x < y ? x : y; }); }

    // Lane masks: 1 where the comparison holds, 0 elsewhere.
    template <typename Op>
    static Quad test (Quad a, Quad b, Op op) noexcept { return lanes (a, b, [op] (float x, float y) { return op (x, y) ? 1.0f : 0.0f; }); }
    friend Quad greater (Quad a, Quad b) noexcept { return test (a, b, [] (float x, float y) { return x > y; }); }
    friend Quad greaterOrEqual (Quad a, Quad b) noexcept { return test (a, b, [] (float x, float y) { return x >= y; }); }
    friend Quad notEqual (Quad a, Quad b) noexcept { return test (a, b, [] (float x, float y) { return x != y; }); }
    friend Quad both (Quad a, Quad b) noexcept { return test (a, b, [] (float x, float y) { return x != 0.0f && y != 0.0f; }); }
    friend Quad select (Quad mask, Quad a, Quad b) noexcept
    {
        return { { mask.v[0] != 0.0f ? a.v[0] : b.v[0], mask.v[1] != 0.0f ? a.v[1] : b.v[1],
                   mask.v[2] != 0.0f ? a.v[2] : b.v[2], mask.v[3] != 0.0f ? a.v[3] : b.v[3] } };
    }
    bool anyLane() const noexcept { return v[0] != 0.0f || v[1] != 0.0f || v[2] != 0.0f || v[3] != 0.0f; }
    friend Quad interleaveLow (Quad a, Quad b) noexcept { return { { a.v[0], b.v[0], a.v[1], b.v[1] } }; }
    friend Quad interleaveHigh (Quad a, Quad b) noexcept { return { { a.v[2], b.v[2], a.v[3], b.v[3] } }; }

    bool allBelow (float limit) const noexcept
    {
        for (float x : v)
            if (! (x < limit && -x < limit))
                return false;
        return true;
    }
};

inline void transpose (Quad& a, Quad& b, Quad& c, Quad& d) noexcept
{
    const Quad ta = a, tb = b, tc = c, td = d;
    a = { { ta.v[0], tb.v[0], tc.v[0], td.v[0] } };
    b = { { ta.v[1], tb.v[1], tc.v[1], td.v[1] } };
    c = { { ta.v[2], tb.v[2], tc.v[2], td.v[2] } };
    d = { { ta.v[3], tb.v[3], tc.v[3], td.v[3] } };
}
#endif

// Four independent transposed direct form II sections, one per lane.
struct QuadBiquad
{
    Quad b0, b1, b2, a1, a2, s1, s2;

    Quad process (Quad x) noexcept
    {
        const Quad y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    // The same section with each state update's terms added in another order, so that the
    // output's feedback waits on one multiply and one subtraction instead of three steps.
    // Results move only in the last bits; for filters whose output is not compared against
    // a threshold.
    Quad processShort (Quad x) noexcept
    {
        const Quad y = b0 * x + s1;
        s1 = (b1 * x + s2) - a1 * y;
        s2 = b2 * x - a2 * y;
        return y;
    }
};
} // namespace kq
