#include "processor/engine/Engine.h"

#include <algorithm>
#include <cmath>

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

inline void glide (float& value, float goal, float coeff) noexcept { value = value + coeff * (goal - value); }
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

void Engine::refreshRun()
{
    if (std::abs (block.hpf - detectorHpfFreq) > 0.5f)
    {
        detectorHpfFreq = block.hpf;
        if (block.hpf >= 1.0f)
            detectorHpf.setHighPass (rate, block.hpf);
    }

    fastCoeff = onePole (rate, block.fastMs * 0.001);
    slowCoeff = onePole (rate, block.slowMs * 0.001);
    transientDecay = onePole (rate, block.transientMs * 0.001);
    snapCoeff = onePole (rate, 0.0008);
    releaseCoeff = onePole (rate, block.fixedReleaseMs * 0.001);
}

float Engine::processRun (float* ch0, float* ch1, int n, std::uint32_t learnTick)
{
    if (delaySize <= 0 || ch0 == nullptr)
        return 0.0f;

    target = block.target;
    gainModeOn = block.gainModeOn;
    refreshRun();

    const bool useHpf = detectorHpfFreq >= 1.0f;
    const float rateF = (float) rate;
    float runLift = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        // Gains, mix, bypass and Character glide toward their targets.
        glide (current.inputGain, target.inputGain, smoothCoeff);
        glide (current.outputGain, target.outputGain, smoothCoeff);
        glide (current.mix, target.mix, smoothCoeff);
        glide (current.bypassBlend, target.bypassBlend, smoothCoeff);
        glide (current.warm, target.warm, smoothCoeff);
        glide (current.neutral, target.neutral, smoothCoeff);
        glide (current.bite, target.bite, smoothCoeff);

        const float x0 = ch0[i];
        const float x1 = ch1 != nullptr ? ch1[i] : x0;
        const float g = current.inputGain;

        delayLeft[(size_t) writePos] = x0;
        delayRight[(size_t) writePos] = x1;
        delayGain[(size_t) writePos] = g;
        writePos = writePos + 1 == delaySize ? 0 : writePos + 1;
        const float dry0 = delayLeft[(size_t) writePos];
        const float dry1 = delayRight[(size_t) writePos];
        const float gd = delayGain[(size_t) writePos];
        const float d0 = dry0 * gd;
        const float d1 = dry1 * gd;

        // Detector on the undelayed, gained input; one level for both channels.
        float z0 = x0 * g, z1 = x1 * g;
        if (useHpf)
            detectorHpf.process (z0, z1);
        const float p = std::max (std::abs (z0), std::abs (z1));

        float h;
        if (p >= heldPeak)
        {
            heldPeak = p;
            holdLeft = holdSamples;
            h = p;
        }
        else if (holdLeft > 0)
        {
            --holdLeft;
            h = heldPeak;
        }
        else
        {
            heldPeak = p;
            h = p;
        }

        if (h > peakEnv)
            peakEnv = h;
        else
            peakEnv = h + (peakEnv - h) * peakRelease;

        const float L = peakEnv > 0.000001f ? 20.0f * std::log10 (peakEnv) : -120.0f;

        if (peakEnv > slowEnv)
            slowEnv = peakEnv + (slowEnv - peakEnv) * slowAttack;
        else
            slowEnv = peakEnv;

        float t = 0.0f;
        if (peakEnv > 0.00001f)
        {
            t = ((20.0f * std::log10 (std::max (peakEnv, 0.000001f)) - 20.0f * std::log10 (std::max (slowEnv, 0.000001f))) - 2.0f) / 6.0f;
            t = std::clamp (t, 0.0f, 1.0f);
        }
        transient = std::max (transient * transientDecay, t);

        if (L > block.gateOnLevel)
            gateOpen = true;
        else if (L < block.gateOffLevel)
            gateOpen = false;

        float G = 0.0f;
        if (gateOpen)
        {
            const float e = block.threshold - L;
            const float k = block.slope;
            float g0;
            if (e >= 3.0f)
                g0 = k * e;
            else if (e > -3.0f)
                g0 = k * (e + 3.0f) * (e + 3.0f) / 12.0f;
            else
                g0 = 0.0f;

            const float R = block.range;
            float g1;
            if (g0 > R + 1.5f)
                g1 = R;
            else if (g0 > R - 1.5f)
                g1 = g0 - (g0 - (R - 1.5f)) * (g0 - (R - 1.5f)) / 6.0f;
            else
                g1 = g0;
            const float g2 = std::clamp (g1, 0.0f, R);

            const float w = std::clamp ((L - block.liftStart) / 8.0f, 0.0f, 1.0f);
            G = g2 * w * w * (3.0f - 2.0f * w);
        }

        const float Gf = G * (1.0f - block.sustainFocus * transient) * (1.0f - 0.9f * block.attackFocus * (1.0f - transient));

        float lift = liftDb;
        if (lift > Gf)
        {
            const float c = slowCoeff + transient * (fastCoeff - slowCoeff);
            lift = Gf + (lift - Gf) * c;
        }
        else if (! block.autoRelease)
        {
            const float c = releaseCoeff + block.attackFocus * transient * (snapCoeff - releaseCoeff);
            lift = Gf + (lift - Gf) * c;
        }
        else
        {
            const float r = std::min (lift + autoRiseRate / rateF, Gf);
            const float q = Gf + (lift - Gf) * snapCoeff;
            lift = r + block.attackFocus * transient * (std::max (r, q) - r);
        }
        if (lift < 0.00001f)
            lift = 0.0f;
        liftDb = lift;

        if (p > crestPeak)
            crestPeak = p;
        else
            crestPeak = p + (crestPeak - p) * crestPeakRelease;
        crestMeanSquare = crestMeanCoeff * crestMeanSquare + (1.0f - crestMeanCoeff) * p * p;

        if (((cadence + (std::uint32_t) i) & 15u) == 0)
        {
            const float rms = std::sqrt (crestMeanSquare);
            const float v = rms > 0.00001f ? (20.0f * std::log10 (std::max (crestPeak / rms, 0.000001f)) - 6.0f) / 12.0f : 0.5f;
            const float aim = v < 0.0f ? 20.0f : 20.0f + 100.0f * std::min (v, 1.0f);
            autoRiseRate += (aim - autoRiseRate) * 0.02f;
        }

        const float up = std::exp (0.115129255f * lift) - 1.0f;
        float a0 = up * d0, a1 = up * d1;

        float w0 = a0, w1 = a1;
        warmLowPass.process (w0, w1);
        warmShelf.process (w0, w1);
        float b0 = a0, b1 = a1;
        biteHighPass.process (b0, b1);
        bitePeak.process (b0, b1);

        const float v0 = current.warm * w0 + current.neutral * a0 + current.bite * b0;
        const float v1 = current.warm * w1 + current.neutral * a1 + current.bite * b1;
        const float y0 = d0 + current.mix * v0;
        const float y1 = d1 + current.mix * v1;

        float outGain = current.outputGain;
        if (gainModeOn > 0.5f)
            outGain *= 1.0f / std::max (gd, 0.0001f);
        const float wet0 = y0 * outGain, wet1 = y1 * outGain;
        const float out0 = wet0 + (dry0 - wet0) * current.bypassBlend;
        const float out1 = wet1 + (dry1 - wet1) * current.bypassBlend;

        ch0[i] = out0;
        if (ch1 != nullptr)
            ch1[i] = out1;

        level = L;
        runLift = std::max (runLift, lift);
        if (L > -95.0f && ((learnTick + (std::uint32_t) i + 1u) & 31u) == 0)
            ++learnBins[(size_t) std::clamp ((int) (L + 96.0f), 0, 95)];
    }

    cadence += (std::uint32_t) n;
    return runLift;
}
} // namespace kq
