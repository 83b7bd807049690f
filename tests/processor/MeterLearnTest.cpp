#include <gtest/gtest.h>

#include "ProcessorHarness.h"

using kqtest::ProcessorProbe;

namespace
{
// What the editor's timer does each tick.
struct Taken
{
    float inputPeak, outputPeak, liftPeak;
    double inSum[2], outSum[2];
    int samples;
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

TEST (Learn, StartClearsTheBinsAndARequestRestartsAWindow)
{
    ProcessorHarness h;
    h.prepare (48000.0);
    ProcessorProbe::engine (h.p).learnBins[30] = 50;
    h.p.learnReady = true;
    // Two requests before one block start one window.
    h.p.learnRequest = true;
    h.p.learnRequest = true;
    juce::AudioBuffer<float> buffer (2, 512);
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
    ProcessorProbe::engine (h.p).learnBins[60] = 100;
    ProcessorProbe::engine (h.p).learnBins[61] = 7;
    const unsigned expected[] = { 88, 77, 68, 60, 53, 47, 42, 37, 33, 29, 26, 23, 21, 19, 17, 15, 14, 13, 12, 11, 10, 9, 8, 7, 7, 7 };
    // A quarter second at 48 kHz is 12000 samples: 23 blocks of 512 do not reach it, the 24th does.
    juce::AudioBuffer<float> buffer (2, 512);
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
    h.process (buffer);
    ProcessorProbe::engine (h.p).learnBins[70] = 100;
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
    h.process (buffer);
    ProcessorProbe::engine (h.p).learnBins[50] = 100;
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
