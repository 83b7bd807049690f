/*
 * Runs PX04AudioProcessor through ProcessorHarness and checks what its audio callback guarantees.
 * These cover the exact latency, a run-grid position and a histogram counter carried across
 * callbacks, and output that does not depend on block size. They also cover non-finite input and
 * parameters, clipping, channel layouts, gain modes and the 30 ms glides of bypass and compress.
 * The parameterised ParameterChange test mirrors the callback with a kq::Engine driven block by
 * block through forEachRun. It requires equal output whichever way a parameter changes between
 * blocks.
 */
#include <gtest/gtest.h>

#include "ProcessorHarness.h"
#include "processor/engine/RunGrid.h"
#include "tests/support/CaseName.h"

#include <limits>
#include <thread>

using kqtest::ProcessorProbe;

namespace
{
// Returns x.size() when every sample is exactly zero, so the assertion below also fails on silent
// output.
size_t firstNonZero (const std::vector<float>& x)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (! juce::exactlyEqual (x[i], 0.0f))
            return i;
    return x.size();
}
} // namespace

TEST (AudioCallback, ImpulseIsDelayedByExactlyTheLatency)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const bool bypassed : { false, true })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, bypass " << bypassed);
            ProcessorHarness h;
            h.set ("bypass", bypassed ? 1.0f : 0.0f);
            h.prepare (rate);
            const int latency = h.p.getLatencySamples();
            std::vector<float> right;
            // The impulse sits only at sample 0, with a different value on each channel. Any
            // sample before the latency that is not exactly zero, or any change of latency with
            // bypass, fails the first-nonzero check.
            const auto left = h.run (2, 1024, 100, [] (int c, int i) { return i == 0 ? (c == 0 ? 0.5f : -0.25f) : 0.0f; }, &right);
            ASSERT_EQ (firstNonZero (left), (size_t) latency);
            EXPECT_NEAR (left[(size_t) latency], 0.5f, 1.0e-6f);
            EXPECT_NEAR (right[(size_t) latency], -0.25f, 1.0e-6f);
        }
    }
}

TEST (AudioCallback, GridPositionCarriesAcrossCallbacks)
{
    ProcessorHarness h;
    h.prepare (48000.0);
    // The expected positions are the running total of samples modulo 64: 48, 96→32, 144→16, 192→0,
    // 240→48.
    const int expected[] = { 48, 32, 16, 0, 48 };
    juce::AudioBuffer<float> buffer (2, 48);
    for (const int position : expected)
    {
        h.process (buffer);
        EXPECT_EQ (ProcessorProbe::runPosition (h.p), position);
    }
    // Empty blocks and buffers without channels change nothing.
    juce::AudioBuffer<float> empty (2, 0), noChannels (0, 64);
    h.process (empty);
    h.process (noChannels);
    EXPECT_EQ (ProcessorProbe::runPosition (h.p), 48);
    // The meter sample count builds up over the five 48-sample blocks, and the two empty callbacks
    // add nothing.
    EXPECT_EQ (h.p.meterSampleCount.load(), 5 * 48);
}

TEST (AudioCallback, OutputDoesNotDependOnBlockSize)
{
    // The level switches between 0.02 and 0.32 every 4000 samples, so the dynamics move. 777 does
    // not divide 24000, which leaves a short last block; outputs must match exactly.
    const auto signal = [] (int c, int i) { return kqtest::sineSample (c == 0 ? 300.0 : 470.0, 48000.0, i, 0.02f + 0.3f * (float) ((i / 4000) % 2)); };
    std::vector<std::vector<float>> outputs;
    for (const int blockSize : { 512, 48, 1, 777 })
    {
        ProcessorHarness h;
        h.prepare (48000.0);
        outputs.push_back (h.run (2, 24000, blockSize, signal));
    }
    for (size_t k = 1; k < outputs.size(); ++k)
        EXPECT_EQ (outputs[k], outputs[0]) << "block size case " << k;
}

TEST (AudioCallback, NonFiniteInputBecomesZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    ProcessorHarness h;
    h.prepare (48000.0);
    std::vector<float> right;
    const auto left = h.run (2, 2048, 256, [&] (int c, int i) {
        if (i == 10) return c == 0 ? nan : inf;
        if (i == 300) return -inf;
        return 0.0f;
    }, &right);
    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_EQ (left[i], 0.0f) << i;
        ASSERT_EQ (right[i], 0.0f) << i;
    }
    // -120 is what the peak meters must show when every sample was replaced by zero.
    EXPECT_EQ (h.p.inputPeakDb.load(), -120.0f);
    EXPECT_EQ (h.p.outputPeakDb.load(), -120.0f);
}

TEST (AudioCallback, OutputIsClippedToPlusMinus64)
{
    ProcessorHarness h;
    h.set ("output", 24.0f);
    h.set ("upMix", 0.0f);
    h.prepare (48000.0);
    // Input of ±10 times about 15.85 for +24 dB gives about ±158, well past the clip. The sign at
    // each index follows the input only while the latency is even, since the input alternates on
    // every sample.
    const auto out = h.run (2, 512, 512, [] (int, int i) { return i % 2 == 0 ? 10.0f : -10.0f; });
    EXPECT_EQ (out[100], 64.0f);
    EXPECT_EQ (out[101], -64.0f);
}

TEST (AudioCallback, MonoLayoutProcessesOneChannel)
{
    ProcessorHarness h;
    h.useMono();
    h.set ("bypass", 1.0f);
    h.prepare (48000.0);
    juce::AudioBuffer<float> buffer (1, 256);
    buffer.clear();
    buffer.setSample (0, 0, 0.5f);
    h.process (buffer);
    // In mono with bypass the impulse comes out 72 samples late at 48 kHz.
    EXPECT_EQ (buffer.getSample (0, 72), 0.5f);
    EXPECT_EQ (buffer.getSample (0, 0), 0.0f);

    // A second buffer channel beyond the mono layout is cleared, not processed.
    juce::AudioBuffer<float> wide (2, 256);
    for (int i = 0; i < 256; ++i)
    {
        wide.setSample (0, i, 0.0f);
        wide.setSample (1, i, 0.7f);
    }
    h.process (wide);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (wide.getSample (1, i), 0.0f);
}

TEST (AudioCallback, ExtraChannelsAreCleared)
{
    ProcessorHarness h;
    h.set ("bypass", 1.0f);
    h.prepare (48000.0);
    juce::AudioBuffer<float> buffer (4, 200);
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 200; ++i)
            buffer.setSample (c, i, 0.25f);
    h.process (buffer);
    for (int c = 2; c < 4; ++c)
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ (buffer.getSample (c, i), 0.0f) << c;
    // The input is constant at 0.25, so once the latency has passed, the bypassed output on the
    // first two channels equals the input.
    EXPECT_EQ (buffer.getSample (0, 199), 0.25f);
    EXPECT_EQ (buffer.getSample (1, 199), 0.25f);
}

// For material that gets no lift the input gain reaches the output only with "Off".
TEST (AudioCallback, GainModeDecidesWhetherInputGainReachesTheOutput)
{
    // Each pair is a gainMode value and the level change in dB expected from input to output with
    // 12 dB of input gain.
    const std::pair<float, double> cases[] = { { 0.0f, 12.0 }, { 1.0f, 0.0 }, { 2.0f, 0.0 } };
    for (const auto& [mode, gainDb] : cases)
    {
        SCOPED_TRACE (mode);
        ProcessorHarness h;
        h.set ("input", 12.0f);
        h.set ("gainMode", mode);
        h.prepare (48000.0);
        const auto in = [] (int, int i) { return kqtest::sineSample (1000.0, 48000.0, i, 0.3f); };
        const auto out = h.run (2, 9600, 480, in);
        std::vector<float> dry;
        for (int i = 0; i < 9600; ++i)
            dry.push_back (in (0, i));
        // Compares RMS only over the second half, after the latency and any settling have passed.
        EXPECT_NEAR (rmsDb (out, 4800, 9600) - rmsDb (dry, 4800, 9600), gainDb, 0.01);
    }
}

// Bypass and the compressor switch glide to the delayed dry signal over 30 ms.
TEST (AudioCallback, BypassAndCompressGlide)
{
    struct Case
    {
        const char* id;
        float engaged;
    };
    const Case cases[] = { { "bypass", 1.0f }, { "compress", 0.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        ProcessorHarness h;
        h.set ("output", 6.0f);
        h.set ("upMix", 0.0f); // no lift: the processed signal is the delayed input times 2
        h.prepare (48000.0);
        const float dry = 0.25f;
        const float wet = dry * std::pow (10.0f, 6.0f / 20.0f);
        h.run (2, 4800, 480, [&] (int, int) { return dry; });
        h.set (c.id, c.engaged);
        const auto out = h.run (2, 9600, 480, [&] (int, int) { return dry; });
        // share is the processed part left in the output: 1 at wet, 0 at dry. Sample ms × 48 − 1
        // is the last sample inside ms milliseconds. The input is constant, so the latency does
        // not shift these values.
        const auto share = [&] (double ms) { return (out[(size_t) (ms * 48.0) - 1] - dry) / (wet - dry); };
        // A one-pole glide with a 30 ms time constant leaves e^-1 ≈ 0.368 at 30 ms, e^-3.3 ≈ 0.036
        // at 100 ms and e^-5 ≈ 0.007 at 150 ms, matching the three bounds.
        EXPECT_NEAR (share (30.0), std::exp (-1.0), 0.01);
        EXPECT_GT (share (100.0), 0.01);
        EXPECT_LT (share (150.0), 0.01);

        // And back to the processed signal.
        h.set (c.id, 1.0f - c.engaged);
        const auto back = h.run (2, 9600, 480, [&] (int, int) { return dry; });
        // Sample 1439 ends the first 30 ms after switching back, and the last sample, at 200 ms,
        // must be within 1% of the processed level.
        EXPECT_NEAR ((back[1439] - dry) / (wet - dry), 1.0 - std::exp (-1.0), 0.01);
        EXPECT_LT ((wet - back.back()) / (wet - dry), 0.01);
    }
}

// Once a bypass has settled the output is exactly the delayed input, also when no parameter
// moves after the switch: the glide settles between blocks, not only when a value changes.
TEST (AudioCallback, SettledBypassGivesTheDelayedInputWithoutFurtherParameterChanges)
{
    ProcessorHarness h;
    h.prepare (48000.0);
    const auto in = [] (int c, int i) { return kqtest::sineSample (c == 0 ? 200.0 : 310.0, 48000.0, i, 0.01f); }; // lifted
    h.run (2, 4800, 512, in);
    h.set ("bypass", 1.0f);
    // The input keeps its time index across the two runs, so the expected value below is the same
    // sine delayed by the latency.
    const auto out = h.run (2, 48000, 512, [&] (int c, int i) { return in (c, i + 4800); });
    const int latency = h.p.getLatencySamples();
    // The second half of the second run, 0.5 s after the switch, must match bit for bit.
    for (int i = 24000; i < 48000; ++i)
        ASSERT_EQ (out[(size_t) i], in (0, i + 4800 - latency)) << "sample " << i;
}

// NaN parameter values count as defaults, so the output stays finite and equals
// the output at default settings.
TEST (AudioCallback, NonFiniteParametersKeepTheOutputFinite)
{
    const auto in = [] (int, int i) { return kqtest::sineSample (200.0, 48000.0, i, 0.02f); };
    ProcessorHarness reference;
    reference.prepare (48000.0);
    const auto expected = reference.run (2, 9600, 512, in);

    ProcessorHarness h;
    h.prepare (48000.0);
    // Sets the normalised values directly, as a host might, so the processor itself must screen
    // out NaN.
    for (auto* id : { "input", "output", "upThreshold", "upFloor", "upRange", "upRatio", "upFocus", "upRelease", "upHpf", "upMix" })
        h.setNormalised (id, std::numeric_limits<float>::quiet_NaN());
    const auto out = h.run (2, 9600, 512, in);
    EXPECT_EQ (out, expected);
}

TEST (AudioCallback, LiftReachesTheLiftMeter)
{
    ProcessorHarness h;
    h.prepare (48000.0);
    // 0.0158 is about -36 dBFS, quiet enough to be lifted; after one second the meter must hold a
    // lift of 3 to 8 dB.
    h.run (2, 48000, 512, [] (int, int i) { return kqtest::sineSample (1000.0, 48000.0, i, 0.0158f); }); // peaks at -36 dBFS
    // Reads the peak and resets it in one step; nothing runs in between, so the stored value must
    // still be 0.
    const float lift = h.p.liftPeakDb.exchange (0.0f);
    EXPECT_GT (lift, 3.0f);
    EXPECT_LT (lift, 8.0f);
    EXPECT_EQ (h.p.liftPeakDb.load(), 0.0f);
}

// The histogram counts one level in 32 samples, counted across callbacks of any size
// and across the wrap of the sample counter.
TEST (AudioCallback, HistogramCadenceSpansCallbacks)
{
    struct Case
    {
        std::uint32_t startTick;
        int blockSize, samples, counted;
    };
    // Each expected count is the number of multiples of 32 in (start, start + samples]. For 1000
    // samples from 0 that is 32..992, so 31. From 0xFFFFFFFF − 38 the range holds 2^32 − 32, 2^32
    // (wrapping to 0) and 32, so 3. From 5 with one-sample blocks it holds 32 and 64, so 2.
    const Case cases[] = { { 0, 7, 1000, 31 }, { 0, 512, 1024, 32 }, { 0xFFFFFFFFu - 38u, 13, 100, 3 }, { 5, 1, 64, 2 } };
    for (const auto& c : cases)
    {
        ProcessorHarness h;
        h.set ("upHpf", 0.0f); // the detector sees the DC level at once
        h.prepare (48000.0);
        h.p.learnTick = c.startTick;
        h.run (2, c.samples, c.blockSize, [] (int, int) { return 0.5f; });
        std::uint32_t total = 0;
        for (auto count : ProcessorProbe::engine (h.p).learnBins)
            total += count;
        EXPECT_EQ (total, (std::uint32_t) c.counted) << "start " << c.startTick << ", blocks of " << c.blockSize;
        EXPECT_EQ (ProcessorProbe::engine (h.p).learnBins[89], (std::uint32_t) c.counted); // -6.02 dB
        // learnTick is unsigned 32-bit, so the wrapping case ends at start + 100 modulo 2^32.
        EXPECT_EQ (h.p.learnTick, c.startTick + (std::uint32_t) c.samples);
    }
}

// The ways a parameter's value changes between two blocks.
struct ChangePath
{
    const char* what;
    void (*change) (ProcessorHarness& h, const char* id, float value, bool normalised);
};

void PrintTo (const ChangePath& c, std::ostream* os) { *os << c.what; }

void setByHost (ProcessorHarness& h, const char* id, float value, bool normalised)
{
    if (normalised)
        h.setNormalised (id, value);
    else
        h.set (id, value);
}

// Each path changes the value before the next block starts, so the processor sees it only at that
// block's boundary.
const ChangePath changePaths[] = {
    { "set by the host", setByHost },
    { "set on another thread between two blocks",
      [] (ProcessorHarness& h, const char* id, float value, bool normalised) {
          // join finishes the write before the next process call, so the change is made on another
          // thread but never while a block is running.
          std::thread other ([&] { setByHost (h, id, value, normalised); });
          other.join();
      } },
    { "restored from a saved state",
      [] (ProcessorHarness& h, const char* id, float value, bool normalised) {
          // A fresh harness with only this parameter changed is saved and loaded. Every other
          // parameter in h is therefore restored to the fresh value as well.
          ProcessorHarness source;
          setByHost (source, id, value, normalised);
          juce::MemoryBlock state;
          source.p.getStateInformation (state);
          h.p.setStateInformation (state.getData(), (int) state.getSize());
      } },
};

class ParameterChange : public ::testing::TestWithParam<ChangePath> {};

// The callback reads the raw values and refreshes the engine's per-block values only when a value
// moved. Its output must equal that of an engine refreshed on every block, whichever parameter
// moves and however it is set.
TEST_P (ParameterChange, EveryParameterChangeReachesTheEngineAtTheNextBlock)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* id;
        float value;
        bool normalised = false;
    };
    // The upRange case sets the value it already holds, so no refresh is due and output must still
    // match. The NaN case goes in normalised.
    const Case cases[] = {
        { "input", 7.5f },       { "output", -3.0f },     { "gainMode", 0.0f },   { "upThreshold", -40.0f },
        { "upFloor", -70.0f },   { "upRange", 15.0f },    { "upRatio", 4.0f },    { "upFocus", -60.0f },
        { "upRelease", 120.0f }, { "upHpf", 400.0f },     { "upMix", 40.0f },     { "colour", 0.0f },
        { "colour", 2.0f },      { "bypass", 1.0f },      { "compress", 0.0f },   { "upRange", 8.0f /* unchanged */ },
        { "upThreshold", nan, true },
    };
    constexpr double rate = 48000.0;
    constexpr int blockSize = 100, blocks = 60, changeAt = 20;
    // Quiet and louder passages, so that the lift moves.
    const auto signal = [] (int c, int i) { return kqtest::sineSample (c == 0 ? 210.0 : 330.0, rate, i, (i / 2400) % 2 == 0 ? 0.003f : 0.05f); };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.id << " = " << c.value);
        ProcessorHarness h;
        h.prepare (rate);
        // The reference engine sees the same derived parameters as the processor, so the
        // comparison checks only when the per-block values are refreshed.
        kq::Engine reference;
        reference.prepare (rate, ProcessorProbe::engineParams (h.p));
        // grid and tick copy the processor's run position and histogram counter, both of which
        // start at 0 after prepare.
        int grid = 0;
        std::uint32_t tick = 0;

        juce::AudioBuffer<float> buffer (2, blockSize), expected (2, blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            if (b == changeAt)
                GetParam().change (h, c.id, c.value, c.normalised);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, signal (ch, b * blockSize + i));
            expected.makeCopyOf (buffer);

            h.process (buffer);
            // The reference refreshes its per-block values on every block, which is what the
            // processor's change-only refresh must reproduce.
            reference.beginBlock (ProcessorProbe::engineParams (h.p));
            // Splits the block at the same grid points as the processor and advances tick by each
            // run's length, so both engines count and process the same runs.
            kq::forEachRun (grid, blockSize, [&] (int p, int n) {
                reference.processRun (expected.getWritePointer (0) + p, expected.getWritePointer (1) + p, n, tick);
                tick += (std::uint32_t) n;
            });

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (buffer.getSample (ch, i), expected.getSample (ch, i)) << "block " << b << ", channel " << ch << ", sample " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (AudioCallback, ParameterChange, ::testing::ValuesIn (changePaths), kqtest::NamedByWhat {});
