#include "processor/engine/Engine.h"

#include "processor/engine/FastMath.h"
#include "processor/engine/FollowerLaws.h"
#include "processor/engine/LevelLaws.h"
#include "processor/engine/LiftLaw.h"
#include "processor/engine/Quad.h"
#include "processor/engine/ReleaseLaw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kq
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// The longest run: calls are taken in runs of at most this many samples.
constexpr int maxRun = 64;

// 10^(dB/20), evaluated in single precision.
inline float dbToGain (float db) noexcept { return std::exp (0.115129255f * db); }

// A one-pole coefficient for a time constant in seconds.
inline float onePole (double rate, double seconds) noexcept { return (float) std::exp (-1.0 / (rate * seconds)); }

// Designs stay below Nyquist even at absurdly low rates, where a band edge above half the
// rate would otherwise turn the section unstable.
inline double belowNyquist (double rate, double freq) noexcept { return std::min (freq, 0.45 * rate); }

Smoothed smoothedFrom (const Params& p, float inputGain, float outputGain) noexcept
{
    Smoothed s;
    s.inputGain = inputGain;
    s.outputGain = outputGain;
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

    takeParams (params);
    current = block.target;

    // About 40 ms: the 220 Hz shelf, the slowest of the voicing filters, rings down by far more
    // than single precision resolves.
    std::size_t ringSize = 64;
    while ((double) ringSize < rate * 0.04)
        ringSize *= 2;
    ringLift.assign (ringSize, 0.0f);

    // The delayed input of the ring's samples lies lookahead behind them; the lines move back
    // once every 64 full runs or so.
    lineKeep = lookahead + (int) ringSize;
    const auto lineLength = (std::size_t) (lineKeep + std::max (lineKeep, 64 * maxRun));
    delayLeft.assign (lineLength, 0.0f);
    delayRight.assign (lineLength, 0.0f);
    delayGain.assign (lineLength, current.inputGain);
    writePos = lineKeep;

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
    kernel = bestKernel (cpuHasAvx2());
    voicingQuiet = true;
    voicingCurrent = true;
    voicingLag = 0;
    ringPos = 0;
    coeffRate = 0.0;
    refreshBlock();

    learnBins.fill (0);
    learnChanged = learnAllChanged;
}

void Engine::beginBlock (const Params& params)
{
    takeParams (params);
    refreshBlock();
}

// Without new parameters only a glide moves anything that the refresh looks at.
void Engine::beginBlock()
{
    if (gliding)
        refreshBlock();
}

float Engine::GainOfDb::operator() (float db) noexcept
{
    if (db != lastDb)
    {
        lastDb = db;
        gain = dbToGain (db);
    }
    return gain;
}

void Engine::takeParams (const Params& p)
{
    block.target = smoothedFrom (p, inputGainOf (p.inputDb), outputGainOf (p.outputDb));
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

void Engine::refreshBlock()
{
    target = block.target;
    gainModeOn = block.gainModeOn;
    if (std::abs (block.hpf - detectorHpfFreq) > 0.5f)
    {
        detectorHpfFreq = block.hpf;
        if (block.hpf >= 1.0f)
            detectorHpf.setHighPass (rate, block.hpf);
    }
    refreshCoefficients();

    // A smoother whose step leaves it where it is stays there until its target moves, and
    // targets move only here.
    const float* cur = &current.inputGain;
    const float* tgt = &target.inputGain;
    gliding = false;
    for (int f = 0; f < 7; ++f)
        gliding = gliding || (cur[f] + smoothCoeff * (tgt[f] - cur[f]) != cur[f]);

    auto settledAt = [this] (float value, float aim) { return value + smoothCoeff * (aim - value) == value; };
    voicingRests = target.warm == 0.0f && target.bite == 0.0f && settledAt (current.warm, target.warm)
                   && settledAt (current.bite, target.bite);
    bypassRests = target.bypassBlend == 1.0f && settledAt (current.bypassBlend, target.bypassBlend);
}

float Engine::processRun (float* ch0, float* ch1, int n, std::uint32_t learnTick)
{
    return dispatch (Io { ch0, ch1, nullptr, 1.0f }, n, learnTick);
}

float Engine::processRun (float* ch0, float* ch1, int n, std::uint32_t learnTick, float meterGain, Meters& meters)
{
    return dispatch (Io { ch0, ch1, &meters, meterGain }, n, learnTick);
}

float Engine::dispatch (const Io& io, int n, std::uint32_t learnTick)
{
    if (delaySize <= 0 || io.ch0 == nullptr || n <= 0)
        return 0.0f;

    // A longer call is taken as consecutive runs.
    if (n > maxRun)
    {
        float lift = 0.0f;
        for (int pos = 0; pos < n; pos += maxRun)
        {
            const Io part { io.ch0 + pos, io.ch1 != nullptr ? io.ch1 + pos : nullptr, io.meters, io.meterGain };
            const float l = dispatch (part, std::min (maxRun, n - pos), learnTick + (std::uint32_t) pos);
            lift = lift < l ? l : lift;
        }
        return lift;
    }

    switch (kernel)
    {
#if KQ_ENGINE_AVX2
        case Kernel::avx2: return runAvx2 (io, n, learnTick);
#endif
#if KQ_QUAD_SSE
        case Kernel::sse: return gliding ? runSamples<SseQuad, SseQuad, true> (io, n, learnTick) : runSamples<SseQuad, SseQuad, false> (io, n, learnTick);
#endif
        default: break;
    }
    return gliding ? runSamples<PortableQuad, PortableQuad, true> (io, n, learnTick) : runSamples<PortableQuad, PortableQuad, false> (io, n, learnTick);
}

Engine::Kernel Engine::bestKernel (bool avx2) noexcept
{
#if KQ_ENGINE_AVX2
    if (avx2)
        return Kernel::avx2;
#else
    (void) avx2;
#endif
    return KQ_QUAD_SSE ? Kernel::sse : Kernel::portable;
}

bool Engine::cpuHasAvx2() noexcept
{
#if KQ_ENGINE_AVX2
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}

namespace
{
// The output limit, about +36 dBFS.
constexpr float sampleLimit = 64.0f;

// The largest magnitude the detector takes in, 2^20 (+120 dBFS), far above anything real, which
// passes untouched. Past it a finite input (an upstream plug-in that blew up) would overflow the
// high-pass state or the crest follower's square into infinities and NaN that never leave.
constexpr float detectorLimit = 1048576.0f;

// 0 for an infinity or a NaN (exponent bits all ones), tested on the bits.
inline float finiteOr0 (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return (bits & 0x7f800000u) == 0x7f800000u ? 0.0f : x;
}

template <typename Q>
QuadBiquad<Q> pairOf (const Biquad& left, const Biquad& right) noexcept
{
    QuadBiquad<Q> q;
    q.b0 = Q::of (left.b0, left.b0, right.b0, right.b0);
    q.b1 = Q::of (left.b1, left.b1, right.b1, right.b1);
    q.b2 = Q::of (left.b2, left.b2, right.b2, right.b2);
    q.a1 = Q::of (left.a1, left.a1, right.a1, right.a1);
    q.a2 = Q::of (left.a2, left.a2, right.a2, right.a2);
    q.s1 = Q::of (left.s1[0], left.s1[1], right.s1[0], right.s1[1]);
    q.s2 = Q::of (left.s2[0], left.s2[1], right.s2[0], right.s2[1]);
    return q;
}

template <typename Q>
void storeStates (const QuadBiquad<Q>& q, Biquad& left, Biquad& right) noexcept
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
} // namespace

//==============================================================================
// One run of at most 64 samples in stages, each named after its steps of the per-sample engine.
// Every stage keeps the order and the formulas of its steps; the laws of the steps are written
// once over a lane type, in LiftLaw.h, FollowerLaws.h, LevelLaws.h and ReleaseLaw.h. Stages
// without feedback work on groups of W samples at once, four, or eight in the AVX2 kernel (the
// last group padded); the recursions (followers, transient and gate, lift, voicing) go one
// sample at a time through a group. The stages run in two passes over the groups: the detector
// (followers, level, transient measure and gate), then the lift (static lift, lift smoothing
// and factor, voicing, mix). Within a pass each stage works one group behind the stage before
// it, so that the recursions of different groups overlap instead of waiting on each other.
//
// Each pass keeps the state it carries and the laws' constants in locals (the run's buffers,
// written a group at a time, could otherwise alias them): it takes the state from the engine
// at its start and hands it back to the engine at its end.
template <typename Q, typename V>
struct EngineRun
{
    // Per-sample filters work on Q (four lanes: a stereo pair twice) in every kernel; stages on
    // groups of samples on V, W lanes wide (four, or eight with Avx2Octet); the followers'
    // recursions on L, one float.
    static constexpr int W = V::lanes;
    using L = typename Q::Lane;

    // The laws' constants for the run.
    struct Laws
    {
        L holdLength; // a whole number of samples, as the hold count below
        L peakRelease, slowAttack, crestRelease, crestCoeff, crestIn;
        float riseScale;
        float transientDecay, gateOn, gateOff;
        LiftLaw<V> law;
        float sustainFocus, attackFocus, attackWeight;
        LiftSmoothing smoothing;
        // Coefficients; the states live in the passes. The voicing's only while it runs.
        QuadBiquad<Q> hpf, voicingIn {}, voicingOut {};

        explicit Laws (const Engine& e) noexcept
            : holdLength (L::of ((float) e.holdSamples)), peakRelease (L::of (e.peakRelease)), slowAttack (L::of (e.slowAttack)),
              crestRelease (L::of (e.crestPeakRelease)), crestCoeff (L::of (e.crestMeanCoeff)), crestIn (L::of (1.0f - e.crestMeanCoeff)),
              riseScale ((float) e.rate), transientDecay (e.transientDecay),
              gateOn (e.block.gateOnLevel), gateOff (e.block.gateOffLevel),
              law (e.block.threshold, e.block.slope, e.block.range, e.block.liftStart),
              sustainFocus (e.block.sustainFocus), attackFocus (e.block.attackFocus), attackWeight (0.9f * e.block.attackFocus),
              smoothing (e.fastCoeff, e.slowCoeff, e.block.attackFocus, e.snapCoeff, e.releaseCoeff, e.block.autoRelease),
              hpf (pairOf<Q> (e.detectorHpf, e.detectorHpf))
        {
            if (! (e.voicingRests || e.bypassRests))
            {
                voicingIn = pairOf<Q> (e.warmLowPass, e.biteHighPass);
                voicingOut = pairOf<Q> (e.warmShelf, e.bitePeak);
            }
        }
    };

    // What the detector pass carries from sample to sample.
    struct Detector
    {
        Q s1, s2; // the high-pass state
        L peakEnv, heldPeak, slowEnv, crestPeak, crestMeanSquare;
        float autoRiseRate;
        L riseStep;
        L holdLeft; // whole samples, exact in a float, so that the hold takes float selects
        int nextRateUpdate; // index in the run of the next release law update
        float transient;
        bool gateOpen;
    };

    // What the lift pass carries.
    struct Lift
    {
        float liftDb;
        V largest; // the run's largest lift so far, per lane
        Q in1, in2, out1, out2; // the voicing filters' states
        bool quiet; // the voicing filters rested at the run's start
        bool voiced; // the voicing filters run (from the first sample with a lift when they rested)
    };

    Engine& engine;
    const int n, groups, fullGroups;
    const Laws laws;
    const bool filtered;
    const bool bypassRests;
    const bool voicingRests; // while the bypass rests, so does the voicing

    // Per-sample values; pairs hold (channel 0, channel 1) side by side.
    alignas (32) float in0[maxRun], in1[maxRun];
    alignas (32) float gainIn[maxRun];
    // The delayed input and its gain, read in place from the delay lines (not aligned): whole
    // groups, the lanes past the run's end holding whatever the lines hold there.
    const float* dry0 = nullptr;
    const float* dry1 = nullptr;
    const float* dryGain = nullptr;
    alignas (32) float detectorPairs[2 * maxRun], delayedPairs[2 * maxRun];
    alignas (32) float envs[maxRun], slows[maxRun], riseSteps[maxRun];
    alignas (32) float levels[maxRun], transients[maxRun], gates[maxRun];
    alignas (32) float aims[maxRun], falls[maxRun], lifts[maxRun], factors[maxRun];
    bool liftless[maxRun / 4]; // per group: a static lift of exactly 0 in every lane
    alignas (32) float voicings[4 * maxRun]; // warm 0, warm 1, bite 0, bite 1 of each sample
    alignas (32) float out0[maxRun], out1[maxRun];
    // The glides of a gliding run, per sample.
    alignas (32) float gainOut[maxRun], mixes[maxRun], blends[maxRun], warms[maxRun], neutrals[maxRun], bites[maxRun];

    EngineRun (Engine& e, int length) noexcept
        : engine (e), n (length), groups ((length + W - 1) / W), fullGroups (length / W), laws (e),
          filtered (e.detectorHpfFreq >= 1.0f), bypassRests (e.bypassRests), voicingRests (e.voicingRests || e.bypassRests)
    {
    }

    // A pass takes its state straight from the engine and hands it straight back, with no
    // copy held in the run between them.
    Detector detectorState() const noexcept
    {
        const Engine& e = engine;
        const QuadBiquad<Q> hpf = pairOf<Q> (e.detectorHpf, e.detectorHpf);
        return { hpf.s1, hpf.s2,
                 L::of (e.peakEnv), L::of (e.heldPeak), L::of (e.slowEnv), L::of (e.crestPeak), L::of (e.crestMeanSquare),
                 e.autoRiseRate, L::of (e.autoRiseRate / (float) e.rate), L::of ((float) e.holdLeft),
                 (int) ((16u - (e.cadence & 15u)) & 15u),
                 e.transient, e.gateOpen };
    }

    void handBack (const Detector& d) noexcept
    {
        Engine& e = engine;
        if (filtered)
        {
            alignas (32) float s1[4], s2[4];
            d.s1.store (s1);
            d.s2.store (s2);
            e.detectorHpf.s1[0] = s1[0];
            e.detectorHpf.s1[1] = s1[1];
            e.detectorHpf.s2[0] = s2[0];
            e.detectorHpf.s2[1] = s2[1];
        }
        e.peakEnv = d.peakEnv.value();
        e.heldPeak = d.heldPeak.value();
        e.holdLeft = (int) d.holdLeft.value();
        e.slowEnv = d.slowEnv.value();
        e.crestPeak = d.crestPeak.value();
        e.crestMeanSquare = d.crestMeanSquare.value();
        e.autoRiseRate = d.autoRiseRate;
        e.transient = d.transient;
        e.gateOpen = d.gateOpen;
    }

    Lift liftState() const noexcept
    {
        const Engine& e = engine;
        return { e.liftDb, V::zero(), laws.voicingIn.s1, laws.voicingIn.s2, laws.voicingOut.s1, laws.voicingOut.s2,
                 e.voicingQuiet, ! e.voicingQuiet };
    }

    // Hands the lift pass's state back and returns the run's largest lift. Once the lift is 0
    // and the states have decayed to nothing, the voicing filters rest. (A lift above 0 is at
    // least 0.00001 dB, so its e^x - 1 is never 0.)
    float handBack (Lift& s) noexcept
    {
        Engine& e = engine;
        e.liftDb = s.liftDb;
        alignas (32) float lanes[W];
        s.largest.store (lanes);
        float runLift = 0.0f;
        for (float l : lanes)
            runLift = runLift < l ? l : runLift;
        if (voicingRests)
            return runLift;
        // The voicing filters see the lift times the delayed, gained input, which is infinite
        // for an input that overflows once gained; states that went infinite or NaN start again
        // from rest, as preparation leaves them.
        constexpr float infinite = std::numeric_limits<float>::infinity();
        if (! (s.in1.allBelow (infinite) && s.in2.allBelow (infinite) && s.out1.allBelow (infinite) && s.out2.allBelow (infinite))) [[unlikely]]
            s.in1 = s.in2 = s.out1 = s.out2 = Q::zero();
        s.quiet = runLift == 0.0f && s.in1.allBelow (1e-30f) && s.in2.allBelow (1e-30f)
                  && s.out1.allBelow (1e-30f) && s.out2.allBelow (1e-30f);
        if (s.quiet)
            s.in1 = s.in2 = s.out1 = s.out2 = Q::zero();
        e.voicingQuiet = s.quiet;
        QuadBiquad<Q> first = laws.voicingIn, second = laws.voicingOut;
        first.s1 = s.in1;
        first.s2 = s.in2;
        second.s1 = s.out1;
        second.s2 = s.out2;
        storeStates (first, e.warmLowPass, e.biteHighPass);
        storeStates (second, e.warmShelf, e.bitePeak);
        return runLift;
    }

    // The number of samples in group q: W, except in a last group that the run's end cuts.
    int span (int q) const noexcept { return q < fullGroups ? W : n - W * q; }
    bool lastGroup (int q) const noexcept { return q == groups - 1; }

    //==========================================================================
    // Glides of the smoothed values and the look-ahead delay.
    template <bool gliding>
    void glideAndDelay (const Engine::Io& io) noexcept
    {
        Engine::Meters* const m = io.meters;
        takeChannel (in0, io.ch0, m != nullptr ? &m->inputSum[0] : nullptr, io.meterGain, m != nullptr ? &m->inputPeak : nullptr);
        if (io.ch1 != nullptr)
            takeChannel (in1, io.ch1, m != nullptr ? &m->inputSum[1] : nullptr, io.meterGain, m != nullptr ? &m->inputPeak : nullptr);
        else
            for (int q = 0; q < groups; ++q)
                V::load (in0 + W * q).store (in1 + W * q);

        Smoothed cur = engine.current;
        const Smoothed tgt = engine.target;
        const float sc = engine.smoothCoeff;
        if constexpr (gliding)
        {
            for (int i = 0; i < n; ++i)
            {
                cur.inputGain += sc * (tgt.inputGain - cur.inputGain);
                cur.outputGain += sc * (tgt.outputGain - cur.outputGain);
                cur.mix += sc * (tgt.mix - cur.mix);
                cur.bypassBlend += sc * (tgt.bypassBlend - cur.bypassBlend);
                cur.warm += sc * (tgt.warm - cur.warm);
                cur.neutral += sc * (tgt.neutral - cur.neutral);
                cur.bite += sc * (tgt.bite - cur.bite);
                gainIn[i] = cur.inputGain;
                gainOut[i] = cur.outputGain;
                mixes[i] = cur.mix;
                blends[i] = cur.bypassBlend;
                warms[i] = cur.warm;
                neutrals[i] = cur.neutral;
                bites[i] = cur.bite;
            }
            for (int i = n; i < W * groups; ++i)
                gainIn[i] = cur.inputGain;
        }
        else
            for (int q = 0; q < groups; ++q)
                V::all (cur.inputGain).store (gainIn + W * q);
        engine.current = cur;

        // The run's input and gain go into the lines at writePos as whole groups (what lies
        // past the run's end there is written over by the next run before anything reads it);
        // the delayed input is then read in place, lookahead samples behind, which also holds
        // when the run is longer than the look-ahead.
        Engine& e = engine;
        if (e.writePos + maxRun > (int) e.delayLeft.size())
        {
            for (auto* line : { &e.delayLeft, &e.delayRight, &e.delayGain })
                std::copy (line->data() + e.writePos - e.lineKeep, line->data() + e.writePos, line->data());
            e.writePos = e.lineKeep;
        }
        float* const dl = e.delayLeft.data() + e.writePos;
        float* const dr = e.delayRight.data() + e.writePos;
        float* const dg = e.delayGain.data() + e.writePos;
        for (int q = 0; q < groups; ++q)
        {
            V::load (in0 + W * q).storeUnaligned (dl + W * q);
            V::load (in1 + W * q).storeUnaligned (dr + W * q);
            V::load (gainIn + W * q).storeUnaligned (dg + W * q);
        }
        dry0 = dl - e.lookahead;
        dry1 = dr - e.lookahead;
        dryGain = dg - e.lookahead;
        e.writePos += n;
    }

    // A channel's n samples from the host into a run buffer, zero beyond them up to whole groups.
    // Measured (sum not null), a non-finite sample becomes 0 on the way in, and the input meter
    // adds (x * gain)^2 to the sum and raises the peak to |x|.
    void takeChannel (float* to, const float* from, double* sum, float gain, float* peak) noexcept
    {
        if (sum == nullptr)
        {
            for (int q = 0; q < fullGroups; ++q)
                V::loadUnaligned (from + W * q).store (to + W * q);
            for (int i = W * fullGroups; i < n; ++i)
                to[i] = from[i];
        }
        else
        {
            typename V::Squares squares;
            V top = V::zero();
            const V g = V::all (gain);
            for (int q = 0; q < fullGroups; ++q)
            {
                const V x = finiteOrZero (V::loadUnaligned (from + W * q));
                x.store (to + W * q);
                top = atLeast (top, magnitude (x));
                squares.add (x * g);
            }
            double rest = 0.0;
            float restTop = 0.0f;
            for (int i = W * fullGroups; i < n; ++i)
            {
                const float x = finiteOr0 (from[i]);
                to[i] = x;
                restTop = restTop < std::abs (x) ? std::abs (x) : restTop;
                const double a = (double) (x * gain);
                rest += a * a;
            }
            *sum += squares.total() + rest;
            const float runTop = std::max (top.largest(), restTop);
            *peak = *peak < runTop ? runTop : *peak;
        }
        for (int i = n; i < W * groups; ++i)
            to[i] = 0.0f;
    }

    // A channel's n output samples from a run buffer to the host. Measured (sum not null), every
    // sample is limited to +-64 on the way out (a NaN becomes 0), and the output meter adds its
    // square to the sum and raises the peak to its magnitude.
    void giveChannel (float* to, const float* from, double* sum, float* peak) const noexcept
    {
        if (sum == nullptr)
        {
            for (int q = 0; q < fullGroups; ++q)
                V::loadUnaligned (from + W * q).storeUnaligned (to + W * q);
            for (int i = W * fullGroups; i < n; ++i)
                to[i] = from[i];
            return;
        }
        // An input that overflows once gained leaves infinities in the mix, and NaN where the
        // crossfade meets them. With its operands in this order the limit passes a NaN on, in
        // every lane type and in the single samples alike, and the scrub then makes it 0, as at
        // the input; an infinity is limited to +-64.
        typename V::Squares squares;
        V top = V::zero();
        const V high = V::all (sampleLimit), low = V::all (-sampleLimit);
        for (int q = 0; q < fullGroups; ++q)
        {
            const V y = finiteOrZero (atLeast (atMost (high, V::loadUnaligned (from + W * q)), low));
            y.storeUnaligned (to + W * q);
            top = atLeast (top, magnitude (y));
            squares.add (y);
        }
        double rest = 0.0;
        float restTop = 0.0f;
        for (int i = W * fullGroups; i < n; ++i)
        {
            const float y = finiteOr0 (atLeast (atMost (sampleLimit, from[i]), -sampleLimit));
            to[i] = y;
            restTop = restTop < std::abs (y) ? std::abs (y) : restTop;
            rest += (double) y * (double) y;
        }
        *sum += squares.total() + rest;
        const float runTop = std::max (top.largest(), restTop);
        *peak = *peak < runTop ? runTop : *peak;
    }

    //==========================================================================
    // True when the run's input is digital silence and the detector has decayed to nothing
    // (values under 1e-30 count as nothing and are cleared, so that denormals cannot linger):
    // the detector then sees 0, the level stays at -120 dB, the gate shut and the lift at
    // exactly 0, and only the slow followers and the counters move.
    bool restsOnSilence() noexcept
    {
        Engine& e = engine;
        const bool voicingSilent = e.voicingQuiet || voicingRests;
        if (e.gateOpen || e.liftDb != 0.0f || ! voicingSilent || ! (e.peakEnv < 1e-30f))
            return false;
        // The padding past the run's end holds zeros.
        for (int q = 0; q < groups; ++q)
            if (notEqual (V::load (in0 + W * q), V::zero()).anyLane() || notEqual (V::load (in1 + W * q), V::zero()).anyLane())
                return false;

        // The high-pass state counts only while the filter is in use; a bypassed filter keeps it.
        constexpr float nothing = 1e-30f;
        for (float v : { e.peakEnv, e.heldPeak, e.slowEnv })
            if (! (std::abs (v) < nothing))
                return false;
        const QuadBiquad<Q> hpf = pairOf<Q> (e.detectorHpf, e.detectorHpf);
        if (filtered && ! (hpf.s1.allBelow (nothing) && hpf.s2.allBelow (nothing)))
            return false;
        e.peakEnv = e.heldPeak = e.slowEnv = 0.0f;
        if (filtered)
            for (int c = 0; c < 2; ++c)
                e.detectorHpf.s1[c] = e.detectorHpf.s2[c] = 0.0f;
        if (e.transient < nothing)
            e.transient = 0.0f;
        for (float* f : { &e.crestPeak, &e.crestMeanSquare })
            if (*f < nothing)
                *f = 0.0f;
        return true;
    }

    //==========================================================================
    // The detector's input of group q: the undelayed input times the input gain, as pairs,
    // within the detector's limit.
    void detectorInput (int q) noexcept
    {
        const V g = V::load (gainIn + W * q), high = V::all (detectorLimit), low = V::all (-detectorLimit);
        const V u0 = atMost (atLeast (V::load (in0 + W * q) * g, low), high);
        const V u1 = atMost (atLeast (V::load (in1 + W * q) * g, low), high);
        interleaveLow (u0, u1).store (detectorPairs + 2 * W * q);
        interleaveHigh (u0, u1).store (detectorPairs + 2 * W * q + W);
    }

    // Followers of sample i: the linked detector through its high-pass, peak hold, envelope,
    // slow envelope and the crest followers. None of them depends on the lift. On digital silence
    // the detector reads 0 and its followers, at rest, stay 0.
    template <bool useHpf, bool silent>
    [[gnu::always_inline]] void followOne (Detector& d, const Laws& k, int i) noexcept
    {
        L p = L::zero();
        if constexpr (! silent)
        {
            // One linked detector: the larger magnitude of the two channels.
            const Q x = Q::pairLow (detectorPairs + 2 * i);
            if constexpr (useHpf)
                p = k.hpf.processWith (d.s1, d.s2, x).maxAbsLane();
            else
                p = x.maxAbsLane();

            // Peak hold, then the envelope with its instant attack and the slow one, mirrored.
            const L h = holdPeak (p, d.heldPeak, d.holdLeft, k.holdLength);
            d.peakEnv = instantAttack (d.peakEnv, h, k.peakRelease);
            d.slowEnv = slowEnvelope (d.slowEnv, d.peakEnv, k.slowAttack);
            d.peakEnv.store (envs + i);
            d.slowEnv.store (slows + i);
            d.riseStep.store (riseSteps + i);
        }

        d.crestPeak = instantAttack (d.crestPeak, p, k.crestRelease);
        d.crestMeanSquare = meanSquare (d.crestMeanSquare, p, k.crestCoeff, k.crestIn);
    }

    // The release law's rate, after the followers of every 16th sample since preparation.
    [[gnu::always_inline]] void updateRiseRate (Detector& d, const Laws& k) noexcept
    {
        d.autoRiseRate = releaseRateStep (d.autoRiseRate, d.crestPeak.value(), d.crestMeanSquare.value());
        d.riseStep = L::of (d.autoRiseRate / k.riseScale);
        d.nextRateUpdate += 16;
    }

    // Followers of the count samples of group q, and the release law's rate where its cadence
    // falls in the group.
    template <bool useHpf, bool silent>
    [[gnu::always_inline]] void follow (Detector& d, const Laws& k, int q, int count) noexcept
    {
        const int first = W * q, end = first + count;
        if (count == W && d.nextRateUpdate >= end)
        {
#pragma GCC unroll 8
            for (int j = 0; j < W; ++j)
                followOne<useHpf, silent> (d, k, first + j);
        }
        else
        {
            for (int i = first; i < end; ++i)
            {
                followOne<useHpf, silent> (d, k, i);
                if (i == d.nextRateUpdate)
                    updateRiseRate (d, k);
            }
        }
        if constexpr (silent)
            d.holdLeft = k.holdLength; // p = 0 meets the held 0 on every sample
        if constexpr (! silent)
            for (int i = n; lastGroup (q) && i < W * groups; ++i)
                envs[i] = slows[i] = 1.0f; // padding the level stage reads
    }

    // Level and the transient measure's raw value of group q; the second logarithm only where
    // a lane needs it (the envelope 1.94 dB or more above the slow one).
    void measureLevel (int q) noexcept
    {
        const V pe = V::load (envs + W * q), se = V::load (slows + W * q);
        const V L = levelDbOf (pe);
        L.store (levels + W * q);
        rawTransient (pe, L, se).store (transients + W * q);
    }

    // Transient measure and the gate of the count samples of group q, the two short recursions
    // on the level. On digital silence the raw measure is 0 and the gate stays shut.
    template <bool silent>
    [[gnu::always_inline]] void trackTransientAndGate (Detector& d, const Laws& k, int q, int count) noexcept
    {
        if (! silent && count == W && gateGroup (d, k, q))
        {
            for (int i = W * q; i < W * q + W; ++i)
            {
                d.transient = decayedTransient (d.transient, transients[i], k.transientDecay);
                transients[i] = d.transient;
            }
            return;
        }
        for (int i = W * q; i < W * q + count; ++i)
        {
            d.transient = decayedTransient (d.transient, silent ? 0.0f : transients[i], k.transientDecay);
            if constexpr (! silent)
            {
                transients[i] = d.transient;
                d.gateOpen = gateAfter (d.gateOpen, levels[i], k.gateOn, k.gateOff);
                gates[i] = d.gateOpen ? 1.0f : 0.0f;
            }
        }
        if constexpr (! silent)
            for (int i = n; lastGroup (q) && i < W * groups; ++i)
            {
                levels[i] = -120.0f;
                transients[i] = gates[i] = 0.0f;
            }
    }

    // The gate over a whole group where every sample decides it the same way: all above the
    // opening level (open), none past either level (as it was), or all below the closing level
    // (shut). False, with nothing written, for a group that moves it sample by sample.
    [[gnu::always_inline]] bool gateGroup (Detector& d, const Laws& k, int q) noexcept
    {
        const V L = V::load (levels + W * q), on = V::all (k.gateOn), off = V::all (k.gateOff);
        const bool anyNotAbove = greaterOrEqual (on, L).anyLane(), anyAbove = greater (L, on).anyLane();
        if (! anyNotAbove)
            d.gateOpen = true;
        else if (anyAbove)
            return false;
        else if (greater (off, L).anyLane())
        {
            if (greaterOrEqual (L, off).anyLane())
                return false;
            d.gateOpen = false;
        }
        V::all (d.gateOpen ? 1.0f : 0.0f).store (gates + W * q);
        return true;
    }

    // Static lift and Focus weighting of group q, and the falling lift's coefficient: they
    // depend on the level, the gate and the transient measure only, so they are formed a group
    // at a time, every branch in every lane and the right one kept.
    // A group whose lanes are all gated, or all 3 dB or more over the threshold, gets exactly 0.
    [[gnu::always_inline]] void computeStaticLift (const Laws& k, int q) noexcept
    {
        const V zero = V::zero(), one = V::all (1.0f);
        const V L = V::load (levels + W * q), tr = V::load (transients + W * q);
        k.smoothing.fallCoeff (tr).store (falls + W * q);
        const V open = greater (V::load (gates + W * q), zero);
        liftless[q] = ! both (open, k.law.underKneeTop (L)).anyLane();
        if (liftless[q])
        {
            zero.store (aims + W * q);
            return;
        }
        V G = k.law (L);
        if (k.sustainFocus != 0.0f)
            G = G * (one - V::all (k.sustainFocus) * tr);
        if (k.attackFocus != 0.0f)
            G = G * (one - V::all (k.attackWeight) * (one - tr));
        select (open, G, zero).store (aims + W * q);
    }

    // The lift's attack and release toward the static lift, over the count samples of group q.
    // A lift of 0 aiming at 0 stays exactly 0 under every law.
    [[gnu::always_inline]] void smoothLift (Lift& s, const Laws& k, int q, int count) noexcept
    {
        float l = s.liftDb;
        if (l == 0.0f && liftless[q])
        {
            V::zero().store (lifts + W * q);
            return;
        }
        for (int i = W * q; i < W * q + count; ++i)
        {
            l = k.smoothing (l, aims[i], falls[i], riseSteps[i], transients[i]);
            lifts[i] = l;
        }
        s.liftDb = l;
        for (int i = n; lastGroup (q) && i < W * groups; ++i)
            lifts[i] = 0.0f;
    }

    // The run's largest lift, taken off the recursion; padding lanes hold 0.
    [[gnu::always_inline]] void noteLargestLift (Lift& s, int q) noexcept
    {
        s.largest = atLeast (s.largest, V::load (lifts + W * q));
    }

    // The lift signal's factor e^(lift) - 1 of group q; 0 where the lift is.
    [[gnu::always_inline]] void liftFactor (Lift& s, int q) noexcept
    {
        noteLargestLift (s, q);
        const V zero = V::zero();
        const V l = V::load (lifts + W * q);
        const V on = notEqual (l, zero);
        if (on.anyLane())
            select (on, expOf (V::all (0.115129255f) * l) - V::all (1.0f), zero).store (factors + W * q);
        else
            zero.store (factors + W * q);
    }

    // The voicing filters on the lift signal a = factor * d over the count samples of group q.
    // Resting filters wake at the first sample with a lift and then keep running.
    [[gnu::always_inline]] void voice (Lift& s, const Laws& k, int q, int count) noexcept
    {
        const int end = W * q + count;
        int i = W * q;
        if (! s.voiced)
        {
            for (; i < end && factors[i] == 0.0f; ++i)
                Q::zero().store (voicings + 4 * i);
            s.voiced = i < end;
        }
        if (s.voiced)
        {
            const V g = V::loadUnaligned (dryGain + W * q);
            const V d0 = V::loadUnaligned (dry0 + W * q) * g, d1 = V::loadUnaligned (dry1 + W * q) * g;
            interleaveLow (d0, d1).store (delayedPairs + 2 * W * q);
            interleaveHigh (d0, d1).store (delayedPairs + 2 * W * q + W);
            for (; i < end; ++i)
            {
                const Q a = Q::all (factors[i]) * Q::pairTwice (delayedPairs + 2 * i);
                k.voicingOut.processShortWith (s.out1, s.out2, k.voicingIn.processShortWith (s.in1, s.in2, a)).store (voicings + 4 * i);
            }
        }
        for (i = end; lastGroup (q) && i < W * groups; ++i)
            Q::zero().store (voicings + 4 * i);
    }

    // Mix, output gain and bypass crossfade of group q. While the voicing rests at Neutral the
    // voiced lift is the Neutral term alone (the other two are weighted 0), and nothing where
    // the group has no lift.
    template <bool gliding>
    [[gnu::always_inline]] void mix (const Lift& s, const Smoothed& cur, bool linkGain, int q) noexcept
    {
        const int i = W * q;
        const V g = V::loadUnaligned (dryGain + i);
        const V x0 = V::loadUnaligned (dry0 + i), x1 = V::loadUnaligned (dry1 + i);
        const V d0 = x0 * g, d1 = x1 * g;
        V y0 = d0, y1 = d1;
        if (voicingRests)
        {
            const V up = V::load (factors + i);
            if (notEqual (up, V::zero()).anyLane())
            {
                const V neutral = gliding ? V::load (neutrals + i) : V::all (cur.neutral);
                const V mixAmount = gliding ? V::load (mixes + i) : V::all (cur.mix);
                y0 = d0 + mixAmount * (neutral * (up * d0));
                y1 = d1 + mixAmount * (neutral * (up * d1));
            }
        }
        else if (s.voiced)
        {
            const V up = V::load (factors + i);
            const V a0 = up * d0, a1 = up * d1;
            V w0, w1, b0, b1; // warm 0, warm 1, bite 0, bite 1 of the group's samples
            columnsOf (voicings + 4 * i, w0, w1, b0, b1);
            const V warm = gliding ? V::load (warms + i) : V::all (cur.warm);
            const V neutral = gliding ? V::load (neutrals + i) : V::all (cur.neutral);
            const V bite = gliding ? V::load (bites + i) : V::all (cur.bite);
            const V mixAmount = gliding ? V::load (mixes + i) : V::all (cur.mix);
            y0 = d0 + mixAmount * ((warm * w0 + neutral * a0) + bite * b0);
            y1 = d1 + mixAmount * ((warm * w1 + neutral * a1) + bite * b1);
        }
        V outGain = gliding ? V::load (gainOut + i) : V::all (cur.outputGain);
        if (linkGain)
            outGain = outGain * (V::all (1.0f) / atLeast (g, V::all (0.0001f)));
        const V blend = gliding ? V::load (blends + i) : V::all (cur.bypassBlend);
        const V wet0 = y0 * outGain, wet1 = y1 * outGain;
        (wet0 + (x0 - wet0) * blend).store (out0 + i);
        (wet1 + (x1 - wet1) * blend).store (out1 + i);
    }

    //==========================================================================
    // The detector pass: followers, level, transient measure and gate. A stage that loads a group
    // of values which a recursion stored one by one comes two groups later, when those stores
    // have long been written (a wide load of narrow stores still in flight would wait for them).
    template <bool useHpf>
    void detect() noexcept
    {
        const Laws& k = laws;
        Detector d = detectorState();
        for (int s = 0; s < groups + 2; ++s)
        {
            if (s < groups)
            {
                detectorInput (s);
                if (s < fullGroups)
                    follow<useHpf, false> (d, k, s, W);
                else
                    follow<useHpf, false> (d, k, s, n - W * s);
            }
            if (const int q = s - 2; q >= 0)
            {
                measureLevel (q);
                if (q < fullGroups)
                    trackTransientAndGate<false> (d, k, q, W);
                else
                    trackTransientAndGate<false> (d, k, q, n - W * q);
            }
        }
        handBack (d);
    }

    // The lift pass: static lift, lift smoothing and factor, voicing, mix. Returns the run's
    // largest lift.
    template <bool gliding>
    float applyLift() noexcept
    {
        const Laws& k = laws;
        Lift s = liftState();
        const Smoothed cur = engine.current;
        const bool linkGain = engine.gainModeOn > 0.5f;
        for (int step = 0; step < groups + 3; ++step)
        {
            if (step < groups)
                computeStaticLift (k, step);
            if (const int q = step - 1; q >= 0 && q < groups)
            {
                if (q < fullGroups)
                    smoothLift (s, k, q, W);
                else
                    smoothLift (s, k, q, n - W * q);
            }
            if (const int q = step - 3; q >= 0)
            {
                if (bypassRests)
                    noteLargestLift (s, q);
                else
                {
                    liftFactor (s, q);
                    if (! voicingRests)
                    {
                        if (q < fullGroups)
                            voice (s, k, q, W);
                        else
                            voice (s, k, q, n - W * q);
                    }
                    mix<gliding> (s, cur, linkGain, q);
                }
            }
        }
        return handBack (s);
    }

    // On digital silence: the followers and the transient measure decay, and the output is the
    // delayed input through the output stage.
    template <bool gliding>
    void restSilently() noexcept
    {
        const Laws& k = laws;
        Detector d = detectorState();
        const Lift s = liftState();
        const Smoothed cur = engine.current;
        const bool linkGain = engine.gainModeOn > 0.5f;
        std::fill (lifts, lifts + W * groups, 0.0f);
        std::fill (factors, factors + W * groups, 0.0f);
        for (int q = 0; q < groups; ++q)
        {
            follow<false, true> (d, k, q, span (q));
            trackTransientAndGate<true> (d, k, q, span (q));
            if (! bypassRests)
                mix<gliding> (s, cur, linkGain, q);
        }
        handBack (d);
    }

    // Histogram: one level in every 32 samples of the running tick.
    void countLevels (std::uint32_t learnTick) noexcept
    {
        for (int i = (int) ((31u - (learnTick & 31u)) & 31u); i < n; i += 32)
            if (levels[i] > -95.0f)
            {
                const auto bin = (std::size_t) std::clamp ((int) (levels[i] + 96.0f), 0, 95);
                ++engine.learnBins[bin];
                engine.learnChanged[bin / 64] |= std::uint64_t { 1 } << (bin % 64);
            }
    }

    // While the voicing rests, the lift of every sample goes into the ring; the delayed input
    // stays in the delay lines.
    void recordForVoicing() noexcept
    {
        Engine& e = engine;
        const int size = (int) e.ringLift.size();
        const int first = std::min (n, size - e.ringPos);
        std::copy (lifts, lifts + first, e.ringLift.data() + e.ringPos);
        std::copy (lifts + first, lifts + n, e.ringLift.data());
        e.ringPos = (e.ringPos + n) & (size - 1);
        e.voicingLag = std::min (e.voicingLag + n, size + 1);
        e.voicingCurrent = false;
    }

    // Runs the resting voicing filters over the samples they have not seen: their lifts from
    // the ring, their delayed input from the delay lines, which hold it for the whole ring.
    static void catchUpVoicing (Engine& e) noexcept
    {
        const int size = (int) e.ringLift.size();
        int count = e.voicingLag;
        if (count > size)
        {
            for (Biquad* f : { &e.warmLowPass, &e.warmShelf, &e.biteHighPass, &e.bitePeak })
                f->reset();
            count = size;
        }
        QuadBiquad<Q> first = pairOf<Q> (e.warmLowPass, e.biteHighPass), second = pairOf<Q> (e.warmShelf, e.bitePeak);
        const int delayed = e.writePos - e.lookahead - count;
        for (int j = 0, pos = (e.ringPos - count) & (size - 1); j < count; ++j, pos = (pos + 1) & (size - 1))
        {
            // The same factor and product as in a run.
            const float l = e.ringLift[(size_t) pos];
            const float factor = l != 0.0f ? fastExp (0.115129255f * l) - 1.0f : 0.0f;
            const auto at = (size_t) (delayed + j);
            const float g = e.delayGain[at];
            const float d0 = e.delayLeft[at] * g, d1 = e.delayRight[at] * g;
            second.processShort (first.processShort (Q::all (factor) * Q::of (d0, d1, d0, d1)));
        }
        storeStates (first, e.warmLowPass, e.biteHighPass);
        storeStates (second, e.warmShelf, e.bitePeak);
        e.voicingCurrent = true;
        e.voicingLag = 0;
        e.voicingQuiet = false;
    }

    // In a settled bypass the output is the delayed input itself.
    void writeOutput (const Engine::Io& io) const noexcept
    {
        Engine::Meters* const m = io.meters;
        giveChannel (io.ch0, bypassRests ? dry0 : out0, m != nullptr ? &m->outputSum[0] : nullptr, m != nullptr ? &m->outputPeak : nullptr);
        if (io.ch1 != nullptr)
            giveChannel (io.ch1, bypassRests ? dry1 : out1, m != nullptr ? &m->outputSum[1] : nullptr, m != nullptr ? &m->outputPeak : nullptr);
    }

    // The passes have handed their state back; the run's count goes last.
    void finish() noexcept { engine.cadence += (std::uint32_t) n; }
};

template <typename Q, typename V, bool gliding>
float Engine::runSamples (const Io& io, int n, std::uint32_t learnTick) noexcept
{
    if (! voicingRests && ! bypassRests && ! voicingCurrent)
        EngineRun<Q, V>::catchUpVoicing (*this);

    EngineRun<Q, V> run (*this, n);
    run.template glideAndDelay<gliding> (io);

    float runLift = 0.0f;
    if (run.restsOnSilence())
    {
        run.template restSilently<gliding>();
        level = -120.0f;
    }
    else
    {
        if (run.filtered)
            run.template detect<true>();
        else
            run.template detect<false>();
        runLift = run.template applyLift<gliding>();
        level = run.levels[n - 1];
        run.countLevels (learnTick);
    }
    if (run.voicingRests)
        run.recordForVoicing();
    run.writeOutput (io);
    run.finish();
    return runLift;
}

#if KQ_ENGINE_AVX2
// The AVX2 kernel: the stages on groups of samples eight lanes wide (Avx2Octet), the filters
// and the recursions on SseQuad and SseLane as in the SSE kernel. Every call is inlined into
// this function, built for AVX2 (so the four-lane code, too, takes its three-operand encoding);
// no fused multiply-add, as everywhere in the engine.
[[gnu::target ("avx2,fma"), gnu::flatten]] float Engine::runAvx2 (const Io& io, int n, std::uint32_t learnTick) noexcept
{
    return gliding ? runSamples<SseQuad, Avx2Octet, true> (io, n, learnTick) : runSamples<SseQuad, Avx2Octet, false> (io, n, learnTick);
}
#endif
} // namespace kq
