/*
 * Tests what prepareToPlay does to the processor and its engine, and how the audio callback
 * behaves around it, using ProcessorHarness and the ProcessorProbe accessors. Latency is checked
 * across sample rates and against parameter changes. Preparation must end a running learn window,
 * reset the run position and leave a pending learn request alone. Blocks before any preparation
 * pass through unchanged, a callback that finds the engine unprepared prepares it, and non-finite
 * or out-of-range raw values map to engine parameters by fixed rules. The last test races
 * preparations on this thread against processBlock on another.
 */
#include <gtest/gtest.h>

#include "ProcessorHarness.h"

#include <limits>
#include <thread>

using kqtest::ProcessorProbe;

TEST (Preparation, ReportsTheLookaheadAsLatency)
{
    // Each latency is 1.5 ms of samples, never less than one: 44100 × 0.0015 = 66.15 gives 66,
    // 8000 gives 12, and 500 × 0.0015 = 0.75 still gives 1.
    const std::pair<double, int> cases[] = {
        { 44100.0, 66 }, { 48000.0, 72 }, { 88200.0, 132 }, { 96000.0, 144 }, { 192000.0, 288 },
        { 999.0, 1 },    { 500.0, 1 },    { 100.0, 1 },      { 8000.0, 12 },
    };
    ProcessorHarness h;
    // One harness is prepared again and again, so each rate also checks that a later preparation
    // replaces the previous latency and sample rate.
    for (const auto& [rate, latency] : cases)
    {
        h.prepare (rate);
        EXPECT_EQ (h.p.getLatencySamples(), latency) << rate << " Hz";
        EXPECT_EQ (ProcessorProbe::enginePrepared (h.p), 1);
        EXPECT_EQ (ProcessorProbe::sampleRate (h.p), rate);
    }
}

TEST (Preparation, LatencyDoesNotFollowParameters)
{
    ProcessorHarness h;
    h.prepare (48000.0);
    // Bypass is switched on and the upward mix set to zero before blocks run; 72 is the 48 kHz
    // latency, unchanged by either.
    h.set ("bypass", 1.0f);
    h.set ("upMix", 0.0f);
    h.run (2, 2048, 512, [] (int, int) { return 0.1f; });
    EXPECT_EQ (h.p.getLatencySamples(), 72);
}

TEST (Preparation, EndsARunningLearnWindowWithoutAResult)
{
    for (const bool readyBefore : { false, true })
    {
        SCOPED_TRACE (readyBefore);
        ProcessorHarness h;
        h.prepare (48000.0);
        // The blocks that follow take up this request and start the learn window checked below.
        h.p.learnRequest = true;
        h.run (2, 512, 512, [] (int, int) { return 0.1f; });
        ASSERT_TRUE (h.p.learnActive.load());
        // learnReady is forced either way and bin 40 filled, so the next preparation's effect on
        // each one shows.
        h.p.learnReady = readyBefore;
        ProcessorProbe::setLearnBin (h.p, 40, 9);

        h.prepare (44100.0);
        EXPECT_FALSE (h.p.learnActive.load());
        EXPECT_EQ (h.p.learnRemaining.load(), 0);
        // Preparation clears the active window, its remaining count and the bin, but leaves
        // learnReady as it was.
        EXPECT_EQ (h.p.learnReady.load(), readyBefore);
        EXPECT_EQ (ProcessorProbe::engine (h.p).learnBins[40], 0u);

        // A request that is still pending survives the preparation.
        h.p.learnRequest = true;
        h.prepare (48000.0);
        EXPECT_TRUE (h.p.learnRequest.load());
    }
}

TEST (Preparation, ResetsTheRunGrid)
{
    ProcessorHarness h;
    h.prepare (48000.0);
    h.run (2, 48, 48, [] (int, int) { return 0.0f; });
    // After one 48-sample block the position is 48; preparing again returns it to 0.
    EXPECT_EQ (ProcessorProbe::runPosition (h.p), 48);
    h.prepare (48000.0);
    EXPECT_EQ (ProcessorProbe::runPosition (h.p), 0);
}

TEST (Preparation, BlocksBeforeTheFirstPreparationPassUntouched)
{
    ProcessorHarness h;
    juce::AudioBuffer<float> buffer (2, 64);
    // A NaN and an ordinary value are planted; both must come out untouched, which shows no
    // processing ran.
    buffer.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 5, 0.5f);
    h.process (buffer);
    EXPECT_TRUE (std::isnan (buffer.getSample (0, 3)));
    EXPECT_EQ (buffer.getSample (1, 5), 0.5f);
    // -1 means no preparation has ever reached the engine, in contrast to 1 after prepare.
    EXPECT_EQ (ProcessorProbe::enginePrepared (h.p), -1);
    EXPECT_EQ (h.p.meterSampleCount.load(), 0);
}

// The callback prepares an engine that lost its preparation, and the new latency
// reaches the host from the message thread.
TEST (Preparation, CallbackPreparesAMissingEngine)
{
    ProcessorHarness h;
    h.prepare (44100.0);
    ASSERT_EQ (h.p.getLatencySamples(), 66);
    // The engine is marked unprepared at 96 kHz, whose lookahead is 144 samples by the latency
    // table.
    ProcessorProbe::setUnprepared (h.p, 96000.0);
    h.run (2, 100, 100, [] (int, int) { return 0.0f; });
    EXPECT_EQ (ProcessorProbe::enginePrepared (h.p), 1);
    EXPECT_EQ (ProcessorProbe::engine (h.p).lookahead, 144);
    EXPECT_EQ (ProcessorProbe::runPosition (h.p), 36);
    // The callback alone does not change the reported latency: it stays at 66 until the latency
    // setter's pending update is delivered.
    EXPECT_EQ (h.p.getLatencySamples(), 66);
    ProcessorProbe::latencySetter (h.p).handleUpdateNowIfNeeded();
    EXPECT_EQ (h.p.getLatencySamples(), 144);
}

// Parameter values that are not finite (a host sending NaN, a broken state block)
// stand for the default: the framework's range clamp passes NaN through.
TEST (Preparation, NonFiniteParameterValuesCountAsDefaults)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    ProcessorHarness h;
    // Defaults are captured from a harness before any value has been touched.
    const kq::Params defaults = ProcessorProbe::engineParams (h.p);

    // A host's NaN on a float parameter reaches the raw value unchanged.
    const char* floats[] = { "input", "output", "upThreshold", "upFloor", "upRange", "upRatio", "upFocus",
                             "upRelease", "upHpf", "upMix" };
    for (auto* id : floats)
    {
        // Goes through the parameter's normalised setter, as a host would; the assert shows the
        // raw value then holds NaN.
        h.setNormalised (id, nan);
        ASSERT_TRUE (std::isnan (h.p.parameterTree.getRawParameterValue (id)->load())) << id;
    }
    // Infinities are stored straight into the raw atomics, skipping any range clamp, as are the
    // NaNs for the choices and switches below.
    h.p.rawUpRange->store (inf);
    h.p.rawUpRatio->store (-inf);
    for (auto* raw : { h.p.rawColour, h.p.rawGainMode, h.p.rawCompress, h.p.rawBypass })
        raw->store (nan);

    // Every engine field tied to these parameters must still equal its default despite the
    // non-finite inputs.
    const kq::Params p = ProcessorProbe::engineParams (h.p);
    EXPECT_EQ (p.inputDb, defaults.inputDb);
    EXPECT_EQ (p.outputDb, defaults.outputDb);
    EXPECT_EQ (p.gainModeOn, defaults.gainModeOn);
    EXPECT_EQ (p.upThreshold, defaults.upThreshold);
    EXPECT_EQ (p.upFloor, defaults.upFloor);
    EXPECT_EQ (p.upRange, defaults.upRange);
    EXPECT_EQ (p.upRatio, defaults.upRatio);
    EXPECT_EQ (p.upFocus, defaults.upFocus);
    EXPECT_EQ (p.upRelease, defaults.upRelease);
    EXPECT_EQ (p.upHpf, defaults.upHpf);
    EXPECT_EQ (p.upMix, defaults.upMix);
    EXPECT_EQ (p.colour, defaults.colour);
    EXPECT_EQ (p.bypassed, defaults.bypassed);
}

TEST (Preparation, EngineParamsFromRawValues)
{
    struct Case
    {
        const char* id;
        float raw;
        std::function<bool (const kq::Params&)> holds;
    };
    // Raw stores skip the parameters' clamping, so these cases show how the engine conversion
    // treats values both in and out of range. upMix percent becomes a fraction, so 25 gives 0.25.
    // colour is cut toward zero and clamped to 0..2: 1.9 gives 1, 5 and 1e20 give 2, and -1 gives
    // 0. gainMode 1 turns gain mode on and 0 turns it off. compress at 0 counts as bypassed, just
    // as bypass at 1 does.
    const Case cases[] = {
        { "upMix", 100.0f, [] (const kq::Params& p) { return juce::exactlyEqual (p.upMix, 1.0f); } },
        { "upMix", 25.0f, [] (const kq::Params& p) { return juce::exactlyEqual (p.upMix, 0.25f); } },
        { "colour", 5.0f, [] (const kq::Params& p) { return p.colour == 2; } },
        { "colour", -1.0f, [] (const kq::Params& p) { return p.colour == 0; } },
        { "colour", 1.9f, [] (const kq::Params& p) { return p.colour == 1; } },
        { "colour", 1.0e20f, [] (const kq::Params& p) { return p.colour == 2; } },
        { "gainMode", 1.0f, [] (const kq::Params& p) { return p.gainModeOn; } },
        { "gainMode", 0.0f, [] (const kq::Params& p) { return ! p.gainModeOn; } },
        { "compress", 0.0f, [] (const kq::Params& p) { return p.bypassed; } },
        { "bypass", 1.0f, [] (const kq::Params& p) { return p.bypassed; } },
        { "input", -12.5f, [] (const kq::Params& p) { return juce::exactlyEqual (p.inputDb, -12.5f); } },
        { "upRelease", 20.0f, [] (const kq::Params& p) { return juce::exactlyEqual (p.upRelease, 20.0f); } },
    };
    for (const auto& c : cases)
    {
        // A new harness for each case, so no store carries over into the next case.
        ProcessorHarness h;
        h.p.parameterTree.getRawParameterValue (c.id)->store (c.raw);
        EXPECT_TRUE (c.holds (ProcessorProbe::engineParams (h.p))) << c.id << " = " << c.raw;
    }
}

// prepareToPlay on one thread while the audio thread keeps calling processBlock:
// a preparation never lands inside a running block. Bypassed with a steady input,
// a block's output is the emptied delay line (zeros) and then the input; a zero
// after the input has come through means the engine was rebuilt mid-block.
TEST (Preparation, OverlapsTheAudioThreadSafely)
{
    ProcessorHarness h;
    // Bypass is set before the first preparation, so every block the thread sees is bypassed.
    h.set ("bypass", 1.0f);
    h.prepare (44100.0);
    std::atomic<bool> stop { false };
    std::atomic<int> torn { 0 }, blocks { 0 };
    std::thread audio ([&] {
        // Each block is 4096 samples, the same size passed to the preparations below.
        constexpr int n = 4096;
        juce::AudioBuffer<float> buffer (2, n);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            // processBlock writes the buffer in place, so the steady input is refilled before each
            // block.
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.25f, n);
            h.p.processBlock (buffer, midi);
            // The scan accepts zeros followed by 0.25s. Any value that is not zero before the
            // input arrives, or not 0.25 after it, counts as torn.
            bool through = false;
            for (int i = 0; i < n; ++i)
            {
                const float x = buffer.getSample (0, i);
                if (juce::exactlyEqual (x, 0.25f))
                    through = true;
                else if (through || ! juce::exactlyEqual (x, 0.0f))
                {
                    ++torn;
                    break;
                }
            }
            ++blocks;
        }
    });
    // Runs at least 2000 preparations, and keeps going until the audio thread has run 200 blocks,
    // alternating 192 kHz and 8 kHz so the lookahead changes each time.
    for (int i = 0; i < 2000 || blocks.load() < 200; ++i)
        h.prepare (i % 2 == 0 ? 192000.0 : 8000.0, 4096);
    // The last preparation at 44.1 kHz sets the expected final lookahead of 66.
    h.prepare (44100.0);
    // stop is set only after that preparation, so the thread may still process blocks on the final
    // engine before it exits.
    stop = true;
    audio.join();
    EXPECT_EQ (torn.load(), 0);
    EXPECT_EQ (ProcessorProbe::enginePrepared (h.p), 1);
    EXPECT_EQ (ProcessorProbe::engine (h.p).lookahead, 66);
}
