#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kq
{
// The values the engine takes from the parameters, once per block.
struct Params
{
    float inputDb = 0.0f;
    float outputDb = 0.0f;
    bool gainModeOn = true;
    float upThreshold = -26.0f, upFloor = -50.0f, upRange = 8.0f, upRatio = 2.0f;
    float upFocus = 30.0f, upRelease = 1000.0f, upHpf = 90.0f;
    float upMix = 1.0f;
    int colour = 1;
    bool bypassed = false;
};

// Second-order section in transposed direct form II, run on both channels at once.
// Coefficients are already normalised by a0; a default record passes its input through.
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1[2] {}, s2[2] {};

    void process (float& x0, float& x1) noexcept
    {
        const float y0 = b0 * x0 + s1[0];
        s1[0] = b1 * x0 - a1 * y0 + s2[0];
        s2[0] = b2 * x0 - a2 * y0;
        const float y1 = b0 * x1 + s1[1];
        s1[1] = b1 * x1 - a1 * y1 + s2[1];
        s2[1] = b2 * x1 - a2 * y1;
        x0 = y0;
        x1 = y1;
    }

    void reset() noexcept { s1[0] = s1[1] = s2[0] = s2[1] = 0.0f; }

    // Designs in double precision; frequencies in Hz.
    void setLowPass (double rate, double freq) noexcept;
    void setHighPass (double rate, double freq) noexcept;
    void setLowShelf (double rate, double freq, double gainDb) noexcept;
    void setPeak (double rate, double freq, double gainDb, double q) noexcept;

private:
    void store (double nb0, double nb1, double nb2, double a0, double na1, double na2) noexcept;
};

// The values that glide with a 30 ms time constant.
struct Smoothed
{
    float inputGain = 1.0f, outputGain = 1.0f, mix = 1.0f, bypassBlend = 0.0f;
    float warm = 0.0f, neutral = 1.0f, bite = 0.0f;
};

} // namespace kq

namespace kqtest
{
struct EngineProbe;
}

namespace kq
{
template <typename Q, typename V>
struct EngineRun;

// The upward compressor: look-ahead delay, linked peak detector, gain computer,
// Character voicing of the added lift, mix, output gain and bypass crossfade.
class Engine
{
public:
    void prepare (double sampleRate, const Params& params);

    // Per-block values from the current parameters.
    void beginBlock (const Params& params);

    // The start of a block whose parameters are those of the last beginBlock (params): what
    // moves on its own (glides settling, rests beginning) is looked at again, nothing else.
    void beginBlock();

    // Processes a run of n samples (at most 64; a longer call is split into runs of 64) in
    // place; ch1 is null for a mono layout. learnTick is the running sample count for the
    // histogram cadence. Returns the run's largest lift in dB.
    float processRun (float* ch0, float* ch1, int n, std::uint32_t learnTick);

    // What the runs of a block measured on the way in and out, for the meters: sums of squares
    // in double precision per channel (channel 1 stays 0 for a mono layout) and the largest
    // magnitude over the channels. The input's sums are of the samples times the meter's gain,
    // its peak is before that gain.
    struct Meters
    {
        double inputSum[2] {}, outputSum[2] {};
        float inputPeak = 0.0f, outputPeak = 0.0f;
    };

    // The same run as the audio callback takes it from the host's buffer: on the way in every
    // non-finite sample becomes 0, on the way out every sample is limited to +-64 (a NaN becomes
    // 0), and both are measured into meters, the input times meterGain.
    float processRun (float* ch0, float* ch1, int n, std::uint32_t learnTick, float meterGain, Meters& meters);

private:
    friend struct kqtest::EngineProbe;

public:
    // The rate the engine runs at: the host's, or 48 kHz where that is unusable.
    double rate = 48000.0;

    // The look-ahead delay in samples, which the host is told as latency.
    int lookahead = 72;

private:
    int delaySize = 0;
    int writePos = 0;
    // The delay lines hold the input before the input gain; delayGain holds the gain each
    // sample is multiplied by when it leaves the line, so a moving input gain is divided out
    // exactly and the bypassed path is the delayed input whatever the gains.
    // The lines are written straight on, not round: a run writes its input at writePos and
    // reads its delayed input in place, lookahead samples behind, with no copy. Behind writePos
    // they keep lineKeep samples, the delayed input that the resting voicing may have to catch
    // up on; when a run would pass the end, those are moved back to the start.
    std::vector<float> delayLeft, delayRight, delayGain;
    int lineKeep = 0;
    Smoothed current;
    float gainModeOn = 1.0f;
    Smoothed target;
    float smoothCoeff = 0.0f;
    Biquad detectorHpf;
    float detectorHpfFreq = -1.0f;
    float peakEnv = 0.0f;
    float heldPeak = 0.0f;
    float peakRelease = 0.0f;
    int holdLeft = 0;
    int holdSamples = 0;
    float slowEnv = 0.0f;
    float slowAttack = 0.0f;
    float transient = 0.0f;
    bool gateOpen = false;
    float liftDb = 0.0f;
    float crestPeak = 0.0f;
    float crestMeanSquare = 0.0f;
    float crestPeakRelease = 0.0f;
    float crestMeanCoeff = 0.0f;
    float autoRiseRate = 40.0f;
    // Unsigned so that it wraps instead of overflowing; 16 divides 2^32, so the
    // 16-sample cadence keeps its phase across the wrap.
    std::uint32_t cadence = 0;
    Biquad warmLowPass, warmShelf;
    Biquad biteHighPass, bitePeak;

public:
    // The working level histogram: one count per 1 dB from -96 dB, one level in every 32
    // samples. The processor clears it, decays it and publishes copies of it.
    std::array<std::uint32_t, 96> learnBins {};
    // Which bins changed since the processor last published them (bit b % 64 of word b / 64), so
    // it stores only those. Counting marks the bin it counts in; anything else that writes the
    // bins (preparation, the processor's clear and decay) marks every bin.
    using LearnMarks = std::array<std::uint64_t, 2>;
    static_assert (std::tuple_size_v<decltype (learnBins)> == 64 + 32);
    static constexpr LearnMarks learnAllChanged { ~std::uint64_t { 0 }, (std::uint64_t { 1 } << 32) - 1 };
    LearnMarks learnChanged = learnAllChanged;

private:
    // Per-block values from the parameters.
    struct Block
    {
        Smoothed target;
        float gainModeOn = 1.0f;
        float threshold = -26.0f;
        float liftStart = -50.0f, gateOnLevel = -48.0f, gateOffLevel = -52.0f;
        float range = 8.0f, slope = 0.5f;
        float sustainFocus = 0.3f, attackFocus = 0.0f;
        float fastMs = 0.3f, slowMs = 35.0f, transientMs = 13.2f;
        bool autoRelease = true;
        float fixedReleaseMs = 1000.0f;
        float hpf = 90.0f;
    } block;

    // Time-constant coefficients; recomputed only when their times or the rate change.
    float fastCoeff = 0.0f, slowCoeff = 0.0f, transientDecay = 0.0f, snapCoeff = 0.0f,
          releaseCoeff = 0.0f;

    // The detector level of the last sample processed (dB).
    float level = -120.0f;

    // True while the lift is 0 and the voicing filters have rung out, so they can rest.
    bool voicingQuiet = true;

    // One run's stages work on a copy of the state (see Engine.cpp).
    template <typename Q, typename V>
    friend struct EngineRun;

    // True while some smoothed value still moves toward its target in this block.
    bool gliding = false;

    // At a settled Character Neutral the voicing filters' output is weighted 0, so they stop
    // (voicingRests, per block). Once a host bypass has settled (bypassRests, per block) the
    // output is the delayed input: the lift's exponential, the voicing and the mix stop too,
    // while the detector, the level and the lift go on so that leaving the bypass is seamless.
    // A ring of the lift in dB per sample, with the delayed input and its gain still in the
    // delay lines, lets the filters catch up when they are needed again: exactly when they
    // stopped for no longer than the ring holds, else from rest over the whole ring, long enough
    // for their response to have decayed below single precision.
    bool voicingRests = false;
    bool bypassRests = false;
    bool voicingCurrent = true; // the filters have seen every sample so far
    int voicingLag = 0;         // samples they have not seen (more than the ring holds: lost)
    int ringPos = 0;
    std::vector<float> ringLift;

    // The same stages built three times, all with the same results: portable (plain arrays of
    // four floats), SSE (four lanes everywhere), and AVX2, chosen when the processor has it: the
    // stages on groups of samples eight lanes wide, the filters and the recursions as in SSE.
    enum class Kernel : unsigned char { portable, sse, avx2 };
    static Kernel bestKernel (bool cpuHasAvx2) noexcept;
    static bool cpuHasAvx2() noexcept;
    Kernel kernel = Kernel::portable;

    // A gain in dB made linear, again only when the dB value changes.
    struct GainOfDb
    {
        float lastDb = 0.0f, gain = 1.0f;
        float operator() (float db) noexcept;
    };
    GainOfDb inputGainOf, outputGainOf;

    void takeParams (const Params& params);
    void refreshBlock();
    void refreshCoefficients();

    // The host's side of a run: its buffers, and the meters when the run measures.
    struct Io
    {
        float* ch0;
        float* ch1;
        Meters* meters;
        float meterGain;
    };

    float dispatch (const Io& io, int n, std::uint32_t learnTick);
    template <typename Q, typename V, bool gliding>
    float runSamples (const Io& io, int n, std::uint32_t learnTick) noexcept;
    float runAvx2 (const Io& io, int n, std::uint32_t learnTick) noexcept;

    double coeffRate = 0.0;
    float coeffTimes[4] { -1.0f, -1.0f, -1.0f, -1.0f };
};
} // namespace kq
