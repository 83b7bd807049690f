#include "processor/engine/Engine.h"

#include "processor/engine/FastMath.h"
#include "processor/engine/Quad.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace kq
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// 10^(dB/20), evaluated in single precision.
inline float dbToGain (float db) noexcept { return std::exp (0.115129255f * db); }

// A one-pole coefficient for a time constant in seconds.
inline float onePole (double rate, double seconds) noexcept { return (float) std::exp (-1.0 / (rate * seconds)); }

// Designs stay below Nyquist even at absurdly low rates, where a band edge above half the
// rate would otherwise turn the section unstable.
inline double belowNyquist (double rate, double freq) noexcept { return std::min (freq, 0.45 * rate); }

Smoothed smoothedFrom (const Params& p) noexcept
{
    Smoothed s;
    s.inputGain = dbToGain (p.inputDb);
    s.outputGain = dbToGain (p.outputDb);
    s.mix = p.upMix > 0.0f ? (p.upMix < 1.0f ? p.upMix : 1.0f) : 0.0f;
    s.bypassBlend = p.bypassed ? 1.0f : 0.0f;
    s.warm = p.colour <= 0 ? 1.0f : 0.0f;
    s.neutral = p.colour == 1 ? 1.0f : 0.0f;
    s.bite = p.colour >= 2 ? 1.0f : 0.0f;
    return s;
}

} // namespace

//==============================================================================
void Biquad::store (double nb0, double nb1, double nb2, double a0, double na1, double na2) noexcept
{
    b0 = (float) (nb0 / a0);
    b1 = (float) (nb1 / a0);
    b2 = (float) (nb2 / a0);
    a1 = (float) (na1 / a0);
    a2 = (float) (na2 / a0);
}

// The low- and high-pass designs divide by 1.4142 as written, not by the square root of 2 to
// full precision: the stored coefficients (and so the output) depend on those digits.
void Biquad::setLowPass (double rate, double freq) noexcept
{
    const double w0 = twoPi * belowNyquist (rate, freq) / rate;
    const double sn = std::sin (w0), cs = std::cos (w0);
    const double alpha = sn / 1.4142;
    store ((1.0 - cs) / 2.0, 1.0 - cs, (1.0 - cs) / 2.0, 1.0 + alpha, -2.0 * cs, 1.0 - alpha);
}

void Biquad::setHighPass (double rate, double freq) noexcept
{
    const double w0 = twoPi * belowNyquist (rate, freq) / rate;
    const double sn = std::sin (w0), cs = std::cos (w0);
    const double alpha = sn / 1.4142;
    store ((1.0 + cs) / 2.0, -(1.0 + cs), (1.0 + cs) / 2.0, 1.0 + alpha, -2.0 * cs, 1.0 - alpha);
}

void Biquad::setLowShelf (double rate, double freq, double gainDb) noexcept
{
    const double w0 = twoPi * belowNyquist (rate, freq) / rate;
    const double sn = std::sin (w0), cs = std::cos (w0);
    const double A = std::pow (10.0, gainDb / 40.0);
    const double alpha = sn / 2.0 * 1.4142135623730951;
    const double k = 2.0 * std::sqrt (A) * alpha;
    store (A * ((A + 1.0) - (A - 1.0) * cs + k),
           2.0 * A * ((A - 1.0) - (A + 1.0) * cs),
           A * ((A + 1.0) - (A - 1.0) * cs - k),
           (A + 1.0) + (A - 1.0) * cs + k,
           -2.0 * ((A - 1.0) + (A + 1.0) * cs),
           (A + 1.0) + (A - 1.0) * cs - k);
}

void Biquad::setPeak (double rate, double freq, double gainDb, double q) noexcept
{
    const double w0 = twoPi * belowNyquist (rate, freq) / rate;
    const double sn = std::sin (w0), cs = std::cos (w0);
    const double A = std::pow (10.0, gainDb / 40.0);
    const double alpha = sn / (2.0 * q);
    store (1.0 + alpha * A, -2.0 * cs, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * cs, 1.0 - alpha / A);
}

//==============================================================================
void Engine::prepare (double sampleRate, const Params& params)
{
    // A host never offers a rate of 0 or below; should one arrive, the designs would divide by it.
    rate = (std::isfinite (sampleRate) && sampleRate > 0.0) ? sampleRate : 48000.0;

    const long la = std::lround (rate * 0.0015);
    lookahead = la >= 2 ? (int) la : 1;
    delaySize = lookahead + 1;
    writePos = 0;

    beginBlock (params);
    target = block.target;
    current = target;
    gainModeOn = block.gainModeOn;

    delayLeft.assign ((size_t) delaySize, 0.0f);
    delayRight.assign ((size_t) delaySize, 0.0f);
    delayGain.assign ((size_t) delaySize, current.inputGain);

    smoothCoeff = (float) (1.0 - std::exp (-1.0 / (rate * 0.03)));
    peakRelease = onePole (rate, 0.025);
    holdSamples = (int) (rate * 0.008);
    slowAttack = onePole (rate, 0.02);
    crestPeakRelease = onePole (rate, 0.25);
    crestMeanCoeff = onePole (rate, 0.3);

    detectorHpf.reset();
    detectorHpfFreq = -1.0f;
    peakEnv = heldPeak = 0.0f;
    holdLeft = 0;
    slowEnv = 0.0f;
    transient = 0.0f;
    gateOpen = false;
    liftDb = 0.0f;
    crestPeak = crestMeanSquare = 0.0f;
    autoRiseRate = 40.0f;
    cadence = 0;
    level = -120.0f;

    warmLowPass.setLowPass (rate, std::min (0.45 * rate, 4200.0));
    warmShelf.setLowShelf (rate, 220.0, 2.5);
    biteHighPass.setHighPass (rate, 350.0);
    bitePeak.setPeak (rate, std::min (0.4 * rate, 2800.0), 4.0, 0.9);
    warmLowPass.reset();
    warmShelf.reset();
    biteHighPass.reset();
    bitePeak.reset();
    voicingQuiet = true;
    coeffRate = 0.0;

    learnBins.fill (0);
}

void Engine::beginBlock (const Params& p)
{
    block.target = smoothedFrom (p);
    block.gainModeOn = p.gainModeOn ? 1.0f : 0.0f;

    block.threshold = p.upThreshold;
    block.liftStart = std::min (p.upThreshold - 6.0f, p.upFloor);
    block.gateOnLevel = block.liftStart + 2.0f;
    block.gateOffLevel = block.liftStart - 2.0f;
    block.range = std::max (p.upRange, 0.0f);
    block.slope = 1.0f - 1.0f / std::max (p.upRatio, 1.0f);
    block.sustainFocus = std::max (p.upFocus, 0.0f) / 100.0f;
    block.attackFocus = std::max (-p.upFocus, 0.0f) / 100.0f;
    block.fastMs = 0.3f + 6.0f * block.attackFocus;
    block.slowMs = std::max (35.0f, block.fastMs);
    block.transientMs = 6.0f + 24.0f * std::max (block.attackFocus, block.sustainFocus);
    block.autoRelease = p.upRelease >= 999.5f;
    block.fixedReleaseMs = std::max (p.upRelease, 5.0f);
    block.hpf = p.upHpf;
}

void Engine::refreshCoefficients()
{
    const float times[4] { block.fastMs, block.slowMs, block.transientMs, block.fixedReleaseMs };
    if (coeffRate == rate && std::equal (times, times + 4, coeffTimes))
        return;
    std::copy (times, times + 4, coeffTimes);
    coeffRate = rate;
    fastCoeff = onePole (rate, block.fastMs * 0.001);
    slowCoeff = onePole (rate, block.slowMs * 0.001);
    transientDecay = onePole (rate, block.transientMs * 0.001);
    snapCoeff = onePole (rate, 0.0008);
    releaseCoeff = onePole (rate, block.fixedReleaseMs * 0.001);
}

void Engine::refreshRun()
{
    if (std::abs (block.hpf - detectorHpfFreq) > 0.5f)
    {
        detectorHpfFreq = block.hpf;
        if (block.hpf >= 1.0f)
            detectorHpf.setHighPass (rate, block.hpf);
    }
    refreshCoefficients();
}

float Engine::processRun (float* ch0, float* ch1, int n, std::uint32_t learnTick)
{
    if (delaySize <= 0 || ch0 == nullptr || n <= 0)
        return 0.0f;

    // Runs are at most 64 samples; a longer call is taken as consecutive runs.
    if (n > 64)
    {
        float lift = 0.0f;
        for (int pos = 0; pos < n; pos += 64)
        {
            const int len = std::min (64, n - pos);
            const float l = processRun (ch0 + pos, ch1 != nullptr ? ch1 + pos : nullptr, len, learnTick + (std::uint32_t) pos);
            lift = lift < l ? l : lift;
        }
        return lift;
    }

    target = block.target;
    gainModeOn = block.gainModeOn;
    refreshRun();

    // A smoother whose step leaves it where it is stays there for the whole run.
    const float* cur = &current.inputGain;
    const float* tgt = &target.inputGain;
    bool gliding = false;
    for (int f = 0; f < 7; ++f)
        gliding = gliding || (cur[f] + smoothCoeff * (tgt[f] - cur[f]) != cur[f]);

    if (ch1 != nullptr)
        return gliding ? runSamples<true, true> (ch0, ch1, n, learnTick) : runSamples<true, false> (ch0, ch1, n, learnTick);
    return gliding ? runSamples<false, true> (ch0, ch1, n, learnTick) : runSamples<false, false> (ch0, ch1, n, learnTick);
}

namespace
{
QuadBiquad pairOf (const Biquad& left, const Biquad& right) noexcept
{
    QuadBiquad q;
    q.b0 = Quad::of (left.b0, left.b0, right.b0, right.b0);
    q.b1 = Quad::of (left.b1, left.b1, right.b1, right.b1);
    q.b2 = Quad::of (left.b2, left.b2, right.b2, right.b2);
    q.a1 = Quad::of (left.a1, left.a1, right.a1, right.a1);
    q.a2 = Quad::of (left.a2, left.a2, right.a2, right.a2);
    q.s1 = Quad::of (left.s1[0], left.s1[1], right.s1[0], right.s1[1]);
    q.s2 = Quad::of (left.s2[0], left.s2[1], right.s2[0], right.s2[1]);
    return q;
}

void storeStates (const QuadBiquad& q, Biquad& left, Biquad& right) noexcept
{
    alignas (16) float s1[4], s2[4];
    q.s1.store (s1);
    q.s2.store (s2);
    left.s1[0] = s1[0];
    left.s1[1] = s1[1];
    right.s1[0] = s1[2];
    right.s1[1] = s1[3];
    left.s2[0] = s2[0];
    left.s2[1] = s2[1];
    right.s2[0] = s2[2];
    right.s2[1] = s2[3];
}
// fastLog10 of four positive normal floats, with the same double-precision steps in
// every lane (so the same results), two lanes at a time.
inline Quad log10Quad (Quad x) noexcept
{
#if KQ_QUAD_SSE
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
#else
    return { { fastLog10 (x.v[0]), fastLog10 (x.v[1]), fastLog10 (x.v[2]), fastLog10 (x.v[3]) } };
#endif
}

// fastExp of four floats (|x| < 80), with the same double-precision steps in every lane.
inline Quad expQuad (Quad x) noexcept
{
#if KQ_QUAD_SSE
    const auto& t = fastmath::tables;
    auto half = [&t] (__m128d xd)
    {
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
#else
    return { { fastExp (x.v[0]), fastExp (x.v[1]), fastExp (x.v[2]), fastExp (x.v[3]) } };
#endif
}

// The automatic release law's update of its rise rate (dB per second) from the crest followers.
inline float releaseRateStep (float rise, float crestPeak, float crestMeanSquare) noexcept
{
    const float rms = std::sqrt (crestMeanSquare);
    float v = 0.5f;
    if (rms > 0.00001f)
    {
        const float crest = crestPeak / rms;
        v = (20.0f * fastLog10 (crest < 0.000001f ? 0.000001f : crest) - 6.0f) / 12.0f;
    }
    const float aim = v < 0.0f ? 20.0f : 20.0f + 100.0f * (1.0f < v ? 1.0f : v);
    return rise + (aim - rise) * 0.02f;
}
} // namespace

// True when the run's input is digital silence and the detector has decayed to nothing
// (values under 1e-30 count as nothing and are cleared, so that denormals cannot linger):
// the detector then sees 0, the level stays at -120 dB, the gate shut and the lift at
// exactly 0, and only the slow followers and the counters move.
bool Engine::restsOnSilence (const float* in0, const float* in1, int n) noexcept
{
    if (gateOpen || liftDb != 0.0f || ! voicingQuiet || ! (peakEnv < 1e-30f))
        return false;
    for (int i = 0; i < n; ++i)
        if (in0[i] != 0.0f || in1[i] != 0.0f)
            return false;

    // The high-pass state counts only while the filter is in use; a bypassed filter keeps it.
    constexpr float nothing = 1e-30f;
    const int watched = detectorHpfFreq >= 1.0f ? 7 : 3;
    float* detector[] = { &peakEnv, &heldPeak, &slowEnv, &detectorHpf.s1[0], &detectorHpf.s1[1],
                          &detectorHpf.s2[0], &detectorHpf.s2[1] };
    for (int f = 0; f < watched; ++f)
        if (! (std::abs (*detector[f]) < nothing))
            return false;
    for (int f = 0; f < watched; ++f)
        *detector[f] = 0.0f;
    for (float* f : { &transient, &crestPeak, &crestMeanSquare })
        if (*f < nothing)
            *f = 0.0f;
    return true;
}

// The followers' laws with p = 0: every sample restarts the hold, and the transient measure
// and the crest followers decay; every 16th sample since preparation moves the release rate.
void Engine::restSilently (int n) noexcept
{
    float tr = transient, cPeak = crestPeak, cMean = crestMeanSquare, rise = autoRiseRate;
    const float trDecay = transientDecay, cRel = crestPeakRelease, cCoeff = crestMeanCoeff;
    int nextUpdate = (int) ((16u - (cadence & 15u)) & 15u);
    for (int i = 0; i < n;)
    {
        const int stop = std::min (n, nextUpdate + 1);
        for (; i < stop; ++i)
        {
            tr = tr * trDecay;
            cPeak = cPeak * cRel;
            cMean = cCoeff * cMean;
        }
        if (i - 1 == nextUpdate)
        {
            rise = releaseRateStep (rise, cPeak, cMean);
            nextUpdate += 16;
        }
    }
    transient = tr;
    crestPeak = cPeak;
    crestMeanSquare = cMean;
    autoRiseRate = rise;
    holdLeft = holdSamples;
    level = -120.0f;
    cadence += (std::uint32_t) n;
}

// The per-sample engine, in passes over the run so that each keeps its state in registers
// and the work without feedback runs four samples at a time: the glides and the look-ahead
// delay; the detector and its followers (which do not depend on the lift); the gain
// computer, the lift and its voicing; the mix and output stage. Each sample's steps keep
// their order and formulas; only independent work is regrouped.
// Members live in locals for the run (the output buffers could otherwise alias them).
template <bool stereo, bool gliding>
float Engine::runSamples (float* ch0, float* ch1, int n, std::uint32_t learnTick) noexcept
{
    constexpr int cap = 64, padded = 68;
    constexpr int g64 = gliding ? padded : 1;
    // Per-sample arrays; pairs hold (channel 0, channel 1) side by side.
    alignas (16) float in0[padded], in1[padded], dry0[padded], dry1[padded], gd[padded], gainIn[padded];
    alignas (16) float pairs[2 * padded], delayed[2 * padded], levels[padded], ups[padded];
    alignas (16) float voiced[4 * padded];
    alignas (16) float gainOut[g64], mixes[g64], blends[g64], warms[g64], neutrals[g64], bites[g64];

    const int quads = (n + 3) / 4; // four-sample groups, the last one padded
    for (int i = 0; i < n; ++i)
    {
        in0[i] = ch0[i];
        in1[i] = stereo ? ch1[i] : ch0[i];
    }
    for (int i = n; i < 4 * quads; ++i)
        in0[i] = in1[i] = 0.0f;

    //==========================================================================
    // Glides and look-ahead delay. When the run is no longer than the look-ahead, every
    // sample it reads was written by an earlier run, so reading and writing can be done
    // as whole blocks.
    {
        Smoothed cur = current;
        const Smoothed tgt = target;
        const float sc = smoothCoeff;
        for (int i = 0; i < n; ++i)
        {
            if constexpr (gliding)
            {
                cur.inputGain += sc * (tgt.inputGain - cur.inputGain);
                cur.outputGain += sc * (tgt.outputGain - cur.outputGain);
                cur.mix += sc * (tgt.mix - cur.mix);
                cur.bypassBlend += sc * (tgt.bypassBlend - cur.bypassBlend);
                cur.warm += sc * (tgt.warm - cur.warm);
                cur.neutral += sc * (tgt.neutral - cur.neutral);
                cur.bite += sc * (tgt.bite - cur.bite);
                gainOut[i] = cur.outputGain;
                mixes[i] = cur.mix;
                blends[i] = cur.bypassBlend;
                warms[i] = cur.warm;
                neutrals[i] = cur.neutral;
                bites[i] = cur.bite;
            }
            gainIn[i] = cur.inputGain;
        }
        for (int i = n; i < 4 * quads; ++i)
            gainIn[i] = cur.inputGain;
        current = cur;

        float* const dl = delayLeft.data();
        float* const dr = delayRight.data();
        float* const dg = delayGain.data();
        const int size = delaySize;
        int wp = writePos;
        if (n < size)
        {
            auto ring = [size] (float* line, int from, const float* src, float* dst, int count, bool reading)
            {
                const int first = std::min (count, size - from);
                if (reading)
                {
                    std::copy (line + from, line + from + first, dst);
                    std::copy (line, line + (count - first), dst + first);
                }
                else
                {
                    std::copy (src, src + first, line + from);
                    std::copy (src + first, src + count, line);
                }
            };
            const int readFrom = wp + 1 == size ? 0 : wp + 1;
            ring (dl, readFrom, nullptr, dry0, n, true);
            ring (dr, readFrom, nullptr, dry1, n, true);
            ring (dg, readFrom, nullptr, gd, n, true);
            ring (dl, wp, in0, nullptr, n, false);
            ring (dr, wp, in1, nullptr, n, false);
            ring (dg, wp, gainIn, nullptr, n, false);
            wp = (wp + n) % size;
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                dl[wp] = in0[i];
                dr[wp] = in1[i];
                dg[wp] = gainIn[i];
                wp = wp + 1 == size ? 0 : wp + 1;
                dry0[i] = dl[wp];
                dry1[i] = dr[wp];
                gd[i] = dg[wp];
            }
        }
        writePos = wp;
        for (int i = n; i < 4 * quads; ++i)
        {
            dry0[i] = dry1[i] = 0.0f;
            gd[i] = 1.0f;
        }
    }

    bool voicing = false;
    float runLift = 0.0f;
    if (restsOnSilence (in0, in1, n))
        restSilently (n);
    else
    {
    //==========================================================================
    // Detector input: the undelayed, gained input.
    {
        for (int q = 0; q < quads; ++q)
        {
            const Quad g = Quad::load (gainIn + 4 * q);
            const Quad u0 = Quad::load (in0 + 4 * q) * g, u1 = Quad::load (in1 + 4 * q) * g;
            interleaveLow (u0, u1).store (pairs + 8 * q);
            interleaveHigh (u0, u1).store (pairs + 8 * q + 4);
        }
    }

    //==========================================================================
    // Followers: peak hold and envelope, level, transient measure, crest followers and the
    // release law's rate. None of them depends on the lift, so they run ahead of it.
    alignas (16) float envs[padded], slows[padded], transients[padded], gates[padded], rises[cap];
    const bool useHpf = detectorHpfFreq >= 1.0f;
    QuadBiquad hpf = pairOf (detectorHpf, detectorHpf);
    auto followers = [&] (auto filtered)
    {
        float pe = peakEnv, held = heldPeak, se = slowEnv;
        float cPeak = crestPeak, cMean = crestMeanSquare, rise = autoRiseRate;
        int hold = holdLeft;
        const int holdLength = holdSamples;
        const float pRel = peakRelease, sAtt = slowAttack, cRel = crestPeakRelease, cCoeff = crestMeanCoeff;
        const float cMeanIn = 1.0f - crestMeanCoeff;
        // The automatic release's largest rise per sample, in dB.
        const float riseScale = (float) rate;
        float riseStep = rise / riseScale;

        // The release law's update falls on every 16th sample since preparation, after
        // that sample's lift.
        int nextUpdate = (int) ((16u - (cadence & 15u)) & 15u);
        for (int i = 0; i < n;)
        {
            const int stop = std::min (n, nextUpdate + 1);
            for (; i < stop; ++i)
            {
                // One linked detector: the larger magnitude of the two channels, through the
                // high-pass when it is on.
                float p;
                if constexpr (decltype (filtered)::value)
                    p = hpf.process (Quad::pairLow (pairs + 2 * i)).maxAbsLow();
                else
                    p = Quad::pairLow (pairs + 2 * i).maxAbsLow();

                float h;
                if (p >= held)
                {
                    held = p;
                    hold = holdLength;
                    h = p;
                }
                else if (hold > 0)
                {
                    --hold;
                    h = held;
                }
                else
                {
                    held = p;
                    h = p;
                }

                if (h > pe)
                    pe = h;
                else
                    pe = h + (pe - h) * pRel;

                if (pe > se)
                    se = pe + (se - pe) * sAtt;
                else
                    se = pe;
                envs[i] = pe;
                slows[i] = se;
                rises[i] = riseStep;

                if (p > cPeak)
                    cPeak = p;
                else
                    cPeak = p + (cPeak - p) * cRel;
                cMean = cCoeff * cMean + cMeanIn * p * p;
            }

            if (i - 1 == nextUpdate)
            {
                rise = releaseRateStep (rise, cPeak, cMean);
                riseStep = rise / riseScale;
                nextUpdate += 16;
            }
        }

        peakEnv = pe;
        heldPeak = held;
        holdLeft = hold;
        slowEnv = se;
        crestPeak = cPeak;
        crestMeanSquare = cMean;
        autoRiseRate = rise;
        cadence += (std::uint32_t) n;
    };
    if (useHpf)
    {
        followers (std::true_type {});
        alignas (16) float s1[4], s2[4];
        hpf.s1.store (s1);
        hpf.s2.store (s2);
        detectorHpf.s1[0] = s1[0];
        detectorHpf.s1[1] = s1[1];
        detectorHpf.s2[0] = s2[0];
        detectorHpf.s2[1] = s2[1];
    }
    else
        followers (std::false_type {});
    for (int i = n; i < 4 * quads; ++i)
        envs[i] = slows[i] = 1.0f;

    //==========================================================================
    // Level and the transient measure's raw value, four samples at a time; the second
    // logarithm only where a lane needs it (the envelope 1.94 dB or more above the slow one).
    {
        const Quad zero = Quad::zero(), one = Quad::all (1.0f), twenty = Quad::all (20.0f);
        const Quad silent = Quad::all (0.000001f), quiet = Quad::all (0.00001f), onset = Quad::all (1.25f);
        const Quad two = Quad::all (2.0f), six = Quad::all (6.0f), floorDb = Quad::all (-120.0f);
        for (int q = 0; q < quads; ++q)
        {
            const Quad pe = Quad::load (envs + 4 * q), se = Quad::load (slows + 4 * q);
            const Quad audible = greater (pe, silent);
            const Quad L = select (audible, twenty * log10Quad (select (audible, pe, one)), floorDb);
            L.store (levels + 4 * q);
            const Quad rising = both (greater (pe, onset * se), greater (pe, quiet));
            Quad t = zero;
            if (rising.anyLane())
            {
                const Quad slowDb = twenty * log10Quad (atLeast (se, silent));
                t = select (rising, atMost (one, atLeast (((L - slowDb) - two) / six, zero)), zero);
            }
            t.store (transients + 4 * q);
        }
    }

    // Transient measure and the gate: the two short recursions on the level.
    {
        float tr = transient;
        bool gate = gateOpen;
        const float trDecay = transientDecay, gateOn = block.gateOnLevel, gateOff = block.gateOffLevel;
        for (int i = 0; i < n; ++i)
        {
            const float decayed = tr * trDecay, t = transients[i];
            tr = decayed < t ? t : decayed;
            transients[i] = tr;

            const float L = levels[i];
            if (L > gateOn)
                gate = true;
            else if (L < gateOff)
                gate = false;
            gates[i] = gate ? 1.0f : 0.0f;
        }
        transient = tr;
        gateOpen = gate;
        level = levels[n - 1];
    }

    //==========================================================================
    // Gate, gain computer, Focus weighting, the lift's attack and release, and the lift
    // signal a = (e^(lift) - 1) * d through the voicing filters. While the lift is 0 and the
    // filters have rung out there is nothing to voice.
    for (int q = 0; q < quads; ++q)
    {
        const Quad g = Quad::load (gd + 4 * q);
        const Quad d0 = Quad::load (dry0 + 4 * q) * g, d1 = Quad::load (dry1 + 4 * q) * g;
        interleaveLow (d0, d1).store (delayed + 8 * q);
        interleaveHigh (d0, d1).store (delayed + 8 * q + 4);
    }
    for (int i = n; i < 4 * quads; ++i)
    {
        levels[i] = -120.0f;
        transients[i] = gates[i] = 0.0f;
    }

    //==========================================================================
    // Static lift and Focus weighting, and the falling lift's coefficient: they depend on
    // the level, the gate and the transient measure only, so they are formed four samples
    // at a time, every branch in every lane and the right one kept.
    alignas (16) float aims[padded], falls[padded];
    {
        const Quad T = Quad::all (block.threshold), start = Quad::all (block.liftStart);
        const Quad R = Quad::all (block.range), k = Quad::all (block.slope);
        const Quad kneeTop = Quad::all (block.range + 1.5f), kneeBottom = Quad::all (block.range - 1.5f);
        const Quad zero = Quad::zero(), one = Quad::all (1.0f), two = Quad::all (2.0f), three = Quad::all (3.0f);
        const Quad minusThree = Quad::all (-3.0f), six = Quad::all (6.0f), eight = Quad::all (8.0f), twelve = Quad::all (12.0f);
        const Quad sFocus = Quad::all (block.sustainFocus), aWeight = Quad::all (0.9f * block.attackFocus);
        const bool sustainWeights = block.sustainFocus != 0.0f, attackWeights = block.attackFocus != 0.0f;
        const Quad slowC = Quad::all (slowCoeff), fastLessSlow = Quad::all (fastCoeff - slowCoeff);
        for (int q = 0; q < quads; ++q)
        {
            const Quad L = Quad::load (levels + 4 * q), tr = Quad::load (transients + 4 * q);
            const Quad open = greater (Quad::load (gates + 4 * q), zero);

            // Knee centred on the threshold.
            const Quad e = T - L, e3 = e + three;
            const Quad g0 = select (greaterOrEqual (e, three), k * e, select (greater (e, minusThree), k * e3 * e3 / twelve, zero));
            // Range limit with its quadratic knee, then 0..R.
            const Quad over = g0 - kneeBottom;
            const Quad g1 = select (greater (g0, kneeTop), R, select (greater (g0, kneeBottom), g0 - over * over / six, g0));
            const Quad g2 = atMost (R, atLeast (g1, zero));
            // Fade-in above the lift start.
            const Quad w = atMost (one, atLeast ((L - start) / eight, zero));
            Quad G = g2 * w * w * (three - two * w);
            if (sustainWeights)
                G = G * (one - sFocus * tr);
            if (attackWeights)
                G = G * (one - aWeight * (one - tr));
            select (both (open, notEqual (g2, zero)), G, zero).store (aims + 4 * q);
            (slowC + tr * fastLessSlow).store (falls + 4 * q);
        }
    }

    voicing = ! voicingQuiet;
    {
        QuadBiquad first = pairOf (warmLowPass, biteHighPass);
        QuadBiquad second = pairOf (warmShelf, bitePeak);
        float lift = liftDb;
        const float snapC = snapCoeff, relC = releaseCoeff;
        const float aFocus = block.attackFocus;
        // An Attack term of exactly 0 changes nothing.
        const bool attackWeights = aFocus != 0.0f;
        const bool autoRelease = block.autoRelease;

        for (int i = 0; i < n; ++i)
        {
            const float tr = transients[i], Gf = aims[i];

            if (lift > Gf)
                lift = Gf + (lift - Gf) * falls[i];
            else if (! autoRelease)
            {
                const float c = attackWeights ? relC + aFocus * tr * (snapC - relC) : relC;
                lift = Gf + (lift - Gf) * c;
            }
            else
            {
                const float sum = lift + rises[i];
                const float r = Gf < sum ? Gf : sum;
                if (attackWeights)
                {
                    const float q = Gf + (lift - Gf) * snapC;
                    lift = r + aFocus * tr * ((r < q ? q : r) - r);
                }
                else
                    lift = r;
            }
            if (lift < 0.00001f)
                lift = 0.0f;
            ups[i] = lift;
        }
        liftDb = lift;

        // The lift signal's factor e^(lift) - 1, four samples at a time; 0 where the lift is.
        for (int i = n; i < 4 * quads; ++i)
            ups[i] = 0.0f;
        // The run's largest lift is taken here, off the recursion; padding lanes hold 0.
        const Quad zero = Quad::zero(), one = Quad::all (1.0f), toNepers = Quad::all (0.115129255f);
        Quad largest = zero;
        for (int q = 0; q < quads; ++q)
        {
            const Quad l = Quad::load (ups + 4 * q);
            largest = atLeast (largest, l);
            const Quad on = notEqual (l, zero);
            if (on.anyLane())
                select (on, expQuad (toNepers * l) - one, zero).store (ups + 4 * q);
        }
        alignas (16) float lanes[4];
        largest.store (lanes);
        for (float l : lanes)
            runLift = runLift < l ? l : runLift;

        // Resting filters wake at the first sample with a lift and then run to the end of the run.
        int i = 0;
        if (! voicing)
        {
            for (; i < n && ups[i] == 0.0f; ++i)
                Quad::zero().store (voiced + 4 * i);
            voicing = i < n;
        }
        for (; i < n; ++i)
            second.processShort (first.processShort (Quad::all (ups[i]) * Quad::pairTwice (delayed + 2 * i))).store (voiced + 4 * i);

        // Once the lift is 0 and the states have decayed to nothing, the filters rest.
        // (A lift above 0 is at least 0.00001 dB, so its e^x - 1 is never 0.)
        voicingQuiet = runLift == 0.0f && first.s1.allBelow (1e-30f) && first.s2.allBelow (1e-30f)
                       && second.s1.allBelow (1e-30f) && second.s2.allBelow (1e-30f);
        if (voicingQuiet)
            first.s1 = first.s2 = second.s1 = second.s2 = Quad::zero();
        storeStates (first, warmLowPass, biteHighPass);
        storeStates (second, warmShelf, bitePeak);
    }
    for (int i = n; i < 4 * quads; ++i)
    {
        ups[i] = 0.0f;
        Quad::zero().store (voiced + 4 * i);
    }

    // Histogram: one level in every 32 samples of the running tick.
    for (int i = (int) ((31u - (learnTick & 31u)) & 31u); i < n; i += 32)
        if (levels[i] > -95.0f)
            ++learnBins[(size_t) std::clamp ((int) (levels[i] + 96.0f), 0, 95)];
    }

    //==========================================================================
    // Mix, output gain and bypass crossfade, four samples at a time.
    {
        const Smoothed cur = current;
        const bool linkGain = gainModeOn > 0.5f;
        const Quad floorGain = Quad::all (0.0001f), one = Quad::all (1.0f);
        alignas (16) float out0[padded], out1[padded];
        for (int q = 0; q < quads; ++q)
        {
            const int i = 4 * q;
            const Quad g = Quad::load (gd + i);
            const Quad x0 = Quad::load (dry0 + i), x1 = Quad::load (dry1 + i);
            const Quad d0 = x0 * g, d1 = x1 * g;
            Quad y0 = d0, y1 = d1;
            if (voicing)
            {
                const Quad up = Quad::load (ups + i);
                const Quad a0 = up * d0, a1 = up * d1;
                Quad w0 = Quad::load (voiced + 4 * i), w1 = Quad::load (voiced + 4 * i + 4);
                Quad b0 = Quad::load (voiced + 4 * i + 8), b1 = Quad::load (voiced + 4 * i + 12);
                transpose (w0, w1, b0, b1); // now warm 0, warm 1, bite 0, bite 1 of four samples
                const Quad warm = gliding ? Quad::load (warms + i) : Quad::all (cur.warm);
                const Quad neutral = gliding ? Quad::load (neutrals + i) : Quad::all (cur.neutral);
                const Quad bite = gliding ? Quad::load (bites + i) : Quad::all (cur.bite);
                const Quad mix = gliding ? Quad::load (mixes + i) : Quad::all (cur.mix);
                y0 = d0 + mix * ((warm * w0 + neutral * a0) + bite * b0);
                y1 = d1 + mix * ((warm * w1 + neutral * a1) + bite * b1);
            }
            Quad outGain = gliding ? Quad::load (gainOut + i) : Quad::all (cur.outputGain);
            if (linkGain)
                outGain = outGain * (one / atLeast (g, floorGain));
            const Quad blend = gliding ? Quad::load (blends + i) : Quad::all (cur.bypassBlend);
            const Quad wet0 = y0 * outGain, wet1 = y1 * outGain;
            (wet0 + (x0 - wet0) * blend).store (out0 + i);
            (wet1 + (x1 - wet1) * blend).store (out1 + i);
        }
        std::copy (out0, out0 + n, ch0);
        if constexpr (stereo)
            std::copy (out1, out1 + n, ch1);
    }
    return runLift;
}
} // namespace kq
