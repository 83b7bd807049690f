#pragma once

// Four floats processed side by side: SSE on x86-64, plain arrays elsewhere (which the
// compiler may vectorise for the target itself). Each operation is one IEEE operation per
// lane, so results are the same on every path.

#if defined(__SSE2__) || defined(_M_X64) || defined(__x86_64__)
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

    static Quad of (float a, float b, float c, float d) noexcept { return { _mm_set_ps (d, c, b, a) }; }
    static Quad all (float a) noexcept { return { _mm_set1_ps (a) }; }
    float lane0() const noexcept { return _mm_cvtss_f32 (v); }
    float lane1() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))); }
    // Lanes 0 and 1 plus lanes 2 and 3, in lanes 0 and 1.
    Quad foldHigh() const noexcept { return { _mm_add_ps (v, _mm_movehl_ps (v, v)) }; }
    // The larger magnitude of lanes 0 and 1.
    float maxAbsLow() const noexcept
    {
        const __m128 mag = _mm_andnot_ps (_mm_set1_ps (-0.0f), v);
        const float a = _mm_cvtss_f32 (mag), b = _mm_cvtss_f32 (_mm_shuffle_ps (mag, mag, _MM_SHUFFLE (1, 1, 1, 1)));
        return a < b ? b : a;
    }
    void store (float* out) const noexcept { _mm_storeu_ps (out, v); }

    friend Quad operator+ (Quad a, Quad b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend Quad operator- (Quad a, Quad b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend Quad operator* (Quad a, Quad b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }

    // |x| below limit in every lane.
    bool allBelow (float limit) const noexcept
    {
        const __m128 mag = _mm_andnot_ps (_mm_set1_ps (-0.0f), v);
        return _mm_movemask_ps (_mm_cmplt_ps (mag, _mm_set1_ps (limit))) == 15;
    }
};
#else
struct Quad
{
    float v[4];

    static Quad of (float a, float b, float c, float d) noexcept { return { { a, b, c, d } }; }
    static Quad all (float a) noexcept { return { { a, a, a, a } }; }
    float lane0() const noexcept { return v[0]; }
    float lane1() const noexcept { return v[1]; }
    Quad foldHigh() const noexcept { return { { v[0] + v[2], v[1] + v[3], v[2] + v[2], v[3] + v[3] } }; }
    float maxAbsLow() const noexcept
    {
        const float a = v[0] < 0.0f ? -v[0] : v[0], b = v[1] < 0.0f ? -v[1] : v[1];
        return a < b ? b : a;
    }
    void store (float* out) const noexcept
    {
        for (int i = 0; i < 4; ++i)
            out[i] = v[i];
    }

    friend Quad operator+ (Quad a, Quad b) noexcept { return { { a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3] } }; }
    friend Quad operator- (Quad a, Quad b) noexcept { return { { a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3] } }; }
    friend Quad operator* (Quad a, Quad b) noexcept { return { { a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3] } }; }

    bool allBelow (float limit) const noexcept
    {
        for (float x : v)
            if (! (x < limit && -x < limit))
                return false;
        return true;
    }
};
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
};
} // namespace kq
