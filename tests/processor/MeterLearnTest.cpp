#include <gtest/gtest.h>

#include "ProcessorHarness.h"

#include "editor/PluginEditor.h"
#include "tests/support/CaseName.h"
#include "tests/support/EditorProbe.h"
#include "tests/support/WarmFonts.h"

#include <limits>
#include <vector>

using kqtest::ProcessorProbe;

namespace
{
// What the editor's timer does each tick.
struct Taken
{
    float inputPeak, outputPeak, liftPeak;
    double inSum[2], outSum[2];
    std::int64_t samples;
};

Taken take (PX04AudioProcessor& p)
{
    Taken t {};
    t.inputPeak = p.inputPeakDb.exchange (-120.0f);
    t.outputPeak = p.outputPeakDb.exchange (-120.0f);
    t.liftPeak = p.liftPeakDb.exchange (0.0f);
    for (int c = 0; c < 2; ++c)
    {
        t.inSum[c] = p.inputSumSquares[(size_t) c].exchange (0.0);
        t.outSum[c] = p.outputSumSquares[(size_t) c].exchange (0.0);
    }
    t.samples = p.meterSampleCount.exchange (0);
    return t;
}

float db (double x) { return (float) (20.0 * std::log10 (x)); }
} // namespace

TEST (Meters, InputPeaksAndSumsIncludeTheInputGain)
{
    ProcessorHarness h;
    h.set ("input", 6.0f);
    h.set ("bypass", 1.0f);
    h.prepare (48000.0);
    const double gm = std::pow (10.0, 6.0 / 20.0);
    // Channel 0 carries 0.25 throughout, channel 1 a single -0.5 in the second block.
    h.run (2, 200, 100, [] (int c, int i) { return c == 0 ? 0.25f : (i == 150 ? -0.5f : 0.0f); });
    const auto t = take (h.p);
    EXPECT_NEAR (t.inputPeak, db (0.5 * gm), 1.0e-3);
    EXPECT_NEAR (t.inSum[0], 200.0 * (0.25 * gm) * (0.25 * gm), 1.0e-4);
    EXPECT_NEAR (t.inSum[1], (0.5 * gm) * (0.5 * gm), 1.0e-5);
    EXPECT_EQ (t.samples, 200);
}

TEST (Meters, OutputMetersReadTheFinalBuffer)
{
    // Bypassed, the output is the input delayed by 72 samples, clipped to +-64.
    ProcessorHarness h;
    h.set ("bypass", 1.0f);
    h.prepare (48000.0);
    h.run (2, 172, 172, [] (int c, int i) { return c == 0 ? (i == 10 ? 100.0f : 0.0f) : (i == 20 ? 0.5f : 0.0f); });
    const auto t = take (h.p);
    EXPECT_NEAR (t.outputPeak, db (64.0), 1.0e-3);
    EXPECT_NEAR (t.outSum[0], 64.0 * 64.0, 1.0e-2);
    EXPECT_NEAR (t.outSum[1], 0.25, 1.0e-5);
}

TEST (Meters, MonoCountsFramesAndMirrorsTheSums)
{
    ProcessorHarness h;
    h.useMono();
    h.set ("bypass", 1.0f);
    h.prepare (48000.0);
    h.run (1, 300, 128, [] (int, int) { return 0.5f; });
    const auto t = take (h.p);
    EXPECT_EQ (t.samples, 300);
    EXPECT_EQ (t.inSum[1], t.inSum[0]);
    EXPECT_EQ (t.outSum[1], t.outSum[0]);
    EXPECT_NEAR (t.inSum[0], 300 * 0.25, 1.0e-9);
}

TEST (Meters, TakingResetsAndSilenceLeavesPeaksAlone)
{
    ProcessorHarness h;
    h.set ("bypass", 1.0f);
    h.prepare (48000.0);
    h.run (2, 100, 100, [] (int, int i) { return i == 5 ? 0.5f : 0.0f; });
    h.run (2, 100, 100, [] (int, int i) { return i == 5 ? 0.25f : 0.0f; });
    // The largest peak of the blocks since the last tick, and the total count.
    auto t = take (h.p);
    EXPECT_NEAR (t.inputPeak, db (0.5), 1.0e-4);
    EXPECT_EQ (t.samples, 200);

    // A tick without blocks gets the resting values.
    t = take (h.p);
    EXPECT_EQ (t.inputPeak, -120.0f);
    EXPECT_EQ (t.outputPeak, -120.0f);
    EXPECT_EQ (t.liftPeak, 0.0f);
    EXPECT_EQ (t.samples, 0);
    EXPECT_EQ (t.inSum[0], 0.0);

    // Digital silence stores no logarithm of 0.
    h.run (2, 1000, 100, [] (int, int) { return 0.0f; });
    t = take (h.p);
    EXPECT_EQ (t.inputPeak, -120.0f);
    EXPECT_EQ (t.outputPeak, -120.0f);
    EXPECT_EQ (t.samples, 1000);
}

// With no editor open the frame count keeps growing; an editor opened after more than 2^31
// frames still reads the mean level from the sums and the count.
TEST (Meters, EditorReadsTheLevelAfterMoreThanTwoToThe31Frames)
{
    ProcessorHarness h;
    ASSERT_TRUE (waitForWarmFonts()); // the editor shows its meters once the typefaces are warm
    h.set ("bypass", 1.0f);
    h.prepare (48000.0);
    const auto constant = [] (int, int) { return 0.5f; };
    h.run (2, 512, 512, constant); // fills the look-ahead line, so the output is 0.5 from here on
    take (h.p);

    // As if hours of the same material had gone by with no one taking the meters.
    const std::int64_t before = (std::int64_t { 1 } << 31) - 256;
    h.p.meterSampleCount = before;
    for (int c = 0; c < 2; ++c)
    {
        h.p.inputSumSquares[(size_t) c] = 0.25 * (double) before;
        h.p.outputSumSquares[(size_t) c] = 0.25 * (double) before;
    }
    h.run (2, 1024, 512, constant);
    EXPECT_EQ (h.p.meterSampleCount.load(), before + 1024);

    std::unique_ptr<PX04AudioProcessorEditor> editor (static_cast<PX04AudioProcessorEditor*> (h.p.createEditor()));
    kqtest::EditorProbe::tick (*editor);
    ASSERT_TRUE (kqtest::EditorProbe::revealed (*editor));
    // A mean square of 0.25 is -6.02 dB; the needle's RMS scale adds 3.01 dB.
    EXPECT_NEAR (kqtest::EditorProbe::vuLevelDb (*editor), 10.0f * std::log10 (0.25f) + 3.01f, 1.0e-3f);
    EXPECT_EQ (h.p.meterSampleCount.load(), 0);
}

// The editor takes the peaks as the largest level since its previous take, whatever the
// order of louder and quieter blocks, takes in between, and input gain changes.
TEST (Meters, TakenPeaksAreTheLargestSinceThePreviousTake)
{
    // A block of 512 samples at `level` (bypassed, so the output is the input 72 samples
    // later); `take` reads the meters as the editor does; `inputDb` sets the input gain.
    struct Step
    {
        enum Kind { block, takeAndCheck, inputDb } kind;
        float value;
        float inputPeak = 0.0f, outputPeak = 0.0f; // expected by a take, dBFS
    };
    constexpr float none = -120.0f;
    const auto db = [] (float x) { return 20.0f * std::log10 (x); };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        { "a quieter block after a louder one keeps the louder peak",
          { { Step::block, 0.5f }, { Step::block, 0.25f }, { Step::takeAndCheck, 0, db (0.5f), db (0.5f) } } },
        { "a louder block after a quieter one raises it",
          { { Step::block, 0.25f }, { Step::block, 0.5f }, { Step::takeAndCheck, 0, db (0.5f), db (0.5f) } } },
        { "the same peak after a take is published again",
          { { Step::block, 0.5f }, { Step::takeAndCheck, 0, db (0.5f), db (0.5f) },
            { Step::block, 0.5f }, { Step::takeAndCheck, 0, db (0.5f), db (0.5f) } } },
        { "a lower peak after a take is published",
          { { Step::block, 0.5f }, { Step::takeAndCheck, 0, db (0.5f), db (0.5f) },
            { Step::block, 0.25f }, { Step::block, 0.125f }, { Step::takeAndCheck, 0, db (0.25f), db (0.5f) },
            { Step::block, 0.125f }, { Step::takeAndCheck, 0, db (0.125f), db (0.125f) } } },
        { "a take with no block in between reads the resting value",
          { { Step::block, 0.5f }, { Step::takeAndCheck, 0, db (0.5f), db (0.5f) }, { Step::takeAndCheck, 0, none, none } } },
        { "the input meter follows a change of the input gain",
          { { Step::block, 0.25f }, { Step::inputDb, 6.0f }, { Step::block, 0.25f },
            { Step::takeAndCheck, 0, db (0.25f) + 6.0f, db (0.25f) },
            { Step::inputDb, -6.0f }, { Step::block, 0.25f }, { Step::takeAndCheck, 0, db (0.25f) - 6.0f, db (0.25f) } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ProcessorHarness h;
        h.set ("bypass", 1.0f);
        h.prepare (48000.0);
        for (size_t s = 0; s < c.steps.size(); ++s)
        {
            const auto& step = c.steps[s];
            if (step.kind == Step::block)
                h.run (2, 512, 512, [&] (int, int) { return step.value; });
            else if (step.kind == Step::inputDb)
                h.set ("input", step.value);
            else
            {
                const auto t = take (h.p);
                EXPECT_NEAR (t.inputPeak, step.inputPeak, 0.02f) << "step " << s;
                EXPECT_NEAR (t.outputPeak, step.outputPeak, 1.0e-4f) << "step " << s;
            }
        }
    }
}

TEST (Meters, UnusedDisplaysStayAtRest)
{
    ProcessorHarness h;
    h.prepare (48000.0);
    h.p.weightLevelDb = 3.0f;
    h.run (2, 64, 64, [] (int, int) { return 0.5f; });
    EXPECT_EQ (h.p.weightLevelDb.load(), -120.0f);
    EXPECT_EQ (h.p.gainReductionDb.load(), 0.0f);
}

TEST (Learn, WindowLastsSixSecondsOfSamples)
{
    const std::pair<double, int> cases[] = { { 48000.0, 563 }, { 44100.0, 517 } }; // ceil (6 x rate / 512)
    for (const auto& [rate, lastBlock] : cases)
    {
        SCOPED_TRACE (rate);
        ProcessorHarness h;
        h.prepare (rate);
        h.p.learnRequest = true;
        juce::AudioBuffer<float> buffer (2, 512);
        for (int block = 1; block <= lastBlock; ++block)
        {
            buffer.clear();
            h.process (buffer);
            if (block == 1)
            {
                EXPECT_FALSE (h.p.learnRequest.load());
                EXPECT_EQ (h.p.learnRemaining.load(), (std::int64_t) (rate * 6.0) - 512);
            }
            if (block < lastBlock)
            {
                ASSERT_TRUE (h.p.learnActive.load()) << "block " << block;
                ASSERT_FALSE (h.p.learnReady.load()) << "block " << block;
            }
        }
        EXPECT_FALSE (h.p.learnActive.load());
        EXPECT_TRUE (h.p.learnReady.load());
    }
}

// A host rate of 0, below 0 or not finite falls back to the engine's 48 kHz everywhere: a LEARN
// window lasts 6 s of it and the histogram decays every quarter second of it (the block timer
// reads sampleRate too).
TEST (Learn, BadHostRatesUseTheEnginesRate)
{
    const std::pair<const char*, double> rates[] = {
        { "0 Hz", 0.0 },
        { "-1 Hz", -1.0 },
        { "NaN", std::numeric_limits<double>::quiet_NaN() },
        { "+inf", std::numeric_limits<double>::infinity() },
    };
    for (const auto& [what, rate] : rates)
    {
        SCOPED_TRACE (what);
        ProcessorHarness h;
        h.prepare (rate);
        ASSERT_EQ (ProcessorProbe::engine (h.p).rate, 48000.0);
        EXPECT_EQ (ProcessorProbe::sampleRate (h.p), 48000.0);

        // 6 s at 48 kHz end in the 563rd block of 512.
        h.p.learnRequest = true;
        juce::AudioBuffer<float> buffer (2, 512);
        for (int block = 1; block < 563; ++block)
        {
            buffer.clear();
            h.process (buffer);
            ASSERT_TRUE (h.p.learnActive.load()) << "block " << block;
        }
        h.process (buffer);
        EXPECT_FALSE (h.p.learnActive.load());
        EXPECT_TRUE (h.p.learnReady.load());

        // A quarter second is 12000 samples: 23 blocks of 512 do not reach it, the 24th does.
        h.p.learnReady = false;
        ProcessorProbe::setLearnBin (h.p, 60, 100);
        for (int i = 0; i < 23; ++i)
            h.process (buffer);
        EXPECT_EQ (ProcessorProbe::engine (h.p).learnBins[60], 100u);
        h.process (buffer);
        EXPECT_EQ (ProcessorProbe::engine (h.p).learnBins[60], 88u);
    }
}

TEST (Learn, StartClearsTheBinsAndARequestRestartsAWindow)
{
    ProcessorHarness h;
    h.prepare (48000.0);
    ProcessorProbe::setLearnBin (h.p, 30, 50);
    h.p.learnReady = true;
    // Two requests before one block start one window.
    h.p.learnRequest = true;
    h.p.learnRequest = true;
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear(); // silence: a new buffer's samples are left unset
    h.process (buffer);
    EXPECT_TRUE (h.p.learnActive.load());
    EXPECT_FALSE (h.p.learnReady.load());
    EXPECT_EQ (ProcessorProbe::engine (h.p).learnBins[30], 0u);
    EXPECT_EQ (h.p.learnRemaining.load(), 288000 - 512);

    for (int i = 0; i < 100; ++i)
        h.process (buffer);
    h.p.learnRequest = true;
    for (int i = 0; i < 562; ++i)
        h.process (buffer);
    EXPECT_TRUE (h.p.learnActive.load());
    h.process (buffer);
    EXPECT_FALSE (h.p.learnActive.load());
    EXPECT_TRUE (h.p.learnReady.load());
}

TEST (Learn, HistogramDecaysOutsideWindows)
{
    ProcessorHarness h;
    h.prepare (48000.0);
    ProcessorProbe::setLearnBin (h.p, 60, 100);
    ProcessorProbe::setLearnBin (h.p, 61, 7);
    const unsigned expected[] = { 88, 77, 68, 60, 53, 47, 42, 37, 33, 29, 26, 23, 21, 19, 17, 15, 14, 13, 12, 11, 10, 9, 8, 7, 7, 7 };
    // A quarter second at 48 kHz is 12000 samples: 23 blocks of 512 do not reach it, the 24th does.
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear(); // silence: a new buffer's samples are left unset
    for (const unsigned value : expected)
    {
        for (int i = 0; i < 23; ++i)
            h.process (buffer);
        ASSERT_EQ (h.p.learnHistogram[60].load(), ProcessorProbe::engine (h.p).learnBins[60]);
        const unsigned before = ProcessorProbe::engine (h.p).learnBins[60];
        h.process (buffer);
        EXPECT_EQ (ProcessorProbe::engine (h.p).learnBins[60], value) << "from " << before;
        EXPECT_EQ (h.p.learnHistogram[60].load(), value);
        EXPECT_EQ (ProcessorProbe::engine (h.p).learnBins[61], 7u);
    }
}

TEST (Learn, NoDecayDuringAWindow)
{
    ProcessorHarness h;
    h.prepare (48000.0);
    h.p.learnRequest = true;
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear(); // silence: a new buffer's samples are left unset
    h.process (buffer);
    ProcessorProbe::setLearnBin (h.p, 70, 100);
    for (int i = 0; i < 200; ++i)
        h.process (buffer);
    EXPECT_EQ (ProcessorProbe::engine (h.p).learnBins[70], 100u);
    EXPECT_EQ (h.p.learnHistogram[70].load(), 100u);
}

// A window that ends while nobody takes learnReady keeps its histogram published,
// so a later evaluation sees the window, not what came after it.
TEST (Learn, FinishedHistogramStaysUntilTaken)
{
    ProcessorHarness h;
    h.prepare (48000.0);
    h.p.learnRequest = true;
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear(); // silence: a new buffer's samples are left unset
    h.process (buffer);
    ProcessorProbe::setLearnBin (h.p, 50, 100);
    while (! h.p.learnReady.load())
        h.process (buffer);
    EXPECT_EQ (h.p.learnHistogram[50].load(), 100u);

    for (int i = 0; i < 100; ++i) // four quarter seconds of decay
        h.process (buffer);
    EXPECT_LT (ProcessorProbe::engine (h.p).learnBins[50], 100u);
    EXPECT_EQ (h.p.learnHistogram[50].load(), 100u);

    ASSERT_TRUE (h.p.learnReady.exchange (false));
    h.process (buffer);
    EXPECT_EQ (h.p.learnHistogram[50].load(), ProcessorProbe::engine (h.p).learnBins[50]);
}

// What the editor can read in learnHistogram, block by block: the working bins, except from the
// end of a window until the editor takes learnReady, when the window's counts stay.
TEST (Learn, PublishedHistogramFollowsTheBinsBlockByBlock)
{
    ProcessorHarness h;
    h.prepare (48000.0);
    juce::Random random (7);
    std::array<std::uint32_t, 96> frozen {};
    bool wasReady = false;
    int sample = 0;

    for (int block = 0; block < 1500; ++block)
    {
        if (block == 100 || block == 400)
            h.p.learnRequest = true;
        if (block == 900)
            h.prepare (48000.0); // empties the bins
        if (block == 1300)
            h.p.learnReady.exchange (false); // the editor takes the result

        // Level steps every 4000 samples, from silence to loud, in blocks of changing size.
        const int n = 1 + random.nextInt (700);
        const float level = (float) std::pow (10.0, (-100.0 + 5.0 * ((sample / 4000) % 20)) / 20.0);
        h.run (2, n, n, [&] (int, int i) { return level * (float) std::sin (0.05 * (sample + i)); });
        sample += n;

        const bool ready = h.p.learnReady.load();
        if (ready && ! wasReady)
            std::copy (ProcessorProbe::engine (h.p).learnBins.begin(), ProcessorProbe::engine (h.p).learnBins.end(), frozen.begin());
        wasReady = ready;

        for (size_t b = 0; b < 96; ++b)
            ASSERT_EQ (h.p.learnHistogram[b].load(), ready ? frozen[b] : ProcessorProbe::engine (h.p).learnBins[b])
                << "bin " << b << " after block " << block << (ready ? " (window ended, not yet taken)" : "");
    }
}

// Sequences of blocks of 32 samples, each with what the editor may read after it: the working
// bins, except from the end of a window until the editor takes learnReady, when that window's
// counts stay. Each sequence changes bins that the blocks after it leave alone, so a change that
// does not reach the published copy stays visible.
struct PublishStep
{
    enum Kind { tone, silence, request, prepare, take, toneUntilReady } kind;
    float db = 0.0f; // the tone's peak level
    int blocks = 0;
};

struct PublishCase
{
    const char* what;
    std::vector<PublishStep> steps;
};

void PrintTo (const PublishCase& c, std::ostream* os) { *os << c.what; }

class HistogramPublishing : public ::testing::TestWithParam<PublishCase> {};

TEST_P (HistogramPublishing, EditorSeesTheBinsOrTheFinishedWindow)
{
    ProcessorHarness h;
    h.prepare (48000.0, 32);
    juce::AudioBuffer<float> buffer (2, 32);
    std::array<std::uint32_t, 96> frozen {};
    bool wasReady = false;
    int sample = 0, block = 0;

    const auto runBlock = [&] (float amplitude) {
        for (int i = 0; i < 32; ++i)
        {
            const float x = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 / 48000.0 * (sample + i));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        sample += 32;
        h.process (buffer);
        ++block;

        const auto& bins = ProcessorProbe::engine (h.p).learnBins;
        const bool ready = h.p.learnReady.load();
        if (ready && ! wasReady)
            frozen = bins;
        wasReady = ready;
        for (size_t b = 0; b < bins.size(); ++b)
            ASSERT_EQ (h.p.learnHistogram[b].load(), ready ? frozen[b] : bins[b])
                << "bin " << b << " after block " << block << (ready ? " (window ended, not yet taken)" : "");
    };

    for (const auto& step : GetParam().steps)
    {
        const float amplitude = std::pow (10.0f, step.db / 20.0f);
        switch (step.kind)
        {
            case PublishStep::tone:
                for (int i = 0; i < step.blocks; ++i)
                    ASSERT_NO_FATAL_FAILURE (runBlock (amplitude));
                break;
            case PublishStep::silence:
                for (int i = 0; i < step.blocks; ++i)
                    ASSERT_NO_FATAL_FAILURE (runBlock (0.0f));
                break;
            case PublishStep::toneUntilReady:
                // A window is 6 s: 9000 blocks of 32 at 48 kHz.
                for (int i = 0; i < 10000 && ! h.p.learnReady.load(); ++i)
                    ASSERT_NO_FATAL_FAILURE (runBlock (amplitude));
                ASSERT_TRUE (h.p.learnReady.load());
                break;
            case PublishStep::request: h.p.learnRequest = true; break;
            case PublishStep::prepare: h.prepare (48000.0, 32); break;
            case PublishStep::take:
                ASSERT_TRUE (h.p.learnReady.exchange (false));
                wasReady = false;
                break;
        }
    }
}

// Settled, -20 dB counts in bins 64 to 79 and -60 dB in bins 32 to 47; a level that falls passes
// through the bins between. A quarter second of decay is 375 blocks.
INSTANTIATE_TEST_SUITE_P (Learn, HistogramPublishing, ::testing::Values (
    PublishCase { "a tone counted block by block", { { PublishStep::tone, -20.0f, 40 } } },
    PublishCase { "a LEARN request clears counts of a level the window never reaches",
                  { { PublishStep::tone, -60.0f, 40 }, { PublishStep::request }, { PublishStep::tone, -20.0f, 40 } } },
    PublishCase { "the decay lowers counts while silence counts nothing",
                  { { PublishStep::tone, -60.0f, 40 }, { PublishStep::silence, 0.0f, 800 } } },
    PublishCase { "a preparation empties the bins",
                  { { PublishStep::tone, -60.0f, 40 }, { PublishStep::prepare }, { PublishStep::silence, 0.0f, 2 } } },
    PublishCase { "counts made while a finished window waits are published once it is taken",
                  { { PublishStep::request }, { PublishStep::toneUntilReady, -20.0f }, { PublishStep::tone, -60.0f, 300 },
                    { PublishStep::take }, { PublishStep::tone, -20.0f, 2 } } },
    PublishCase { "a finished window stays while the decay runs and is replaced once taken",
                  { { PublishStep::request }, { PublishStep::toneUntilReady, -20.0f }, { PublishStep::silence, 0.0f, 400 },
                    { PublishStep::take }, { PublishStep::silence, 0.0f, 2 } } }),
    kqtest::NamedByWhat {});
