// Finite samples near the float's limit, as an upstream plug-in that blows up may send them: the
// engine must come back to its ordinary lift on its own, and never hand the host a sample that is
// not finite or lies outside +-64.
#include <gtest/gtest.h>

#include "ProcessorHarness.h"
#include "tests/support/CaseName.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace
{
constexpr int rate = 48000;

// Deterministic white noise in -amplitude..amplitude, a different sequence per channel.
float noiseSample (int channel, int index, float amplitude)
{
    std::uint32_t s = (std::uint32_t) index * 2654435761u + (std::uint32_t) channel * 40503u + 12345u;
    s ^= s >> 15;
    s *= 2246822519u;
    s ^= s >> 13;
    return amplitude * ((float) (s >> 8) / 8388608.0f - 1.0f);
}

struct SpikeCase
{
    const char* what;
    float spike;      // the value of the spike's samples, on channel 0 only
    float inputDb;    // the input control; the material is scaled so the detector sees the same level
    bool wholeBlock;  // one block of the spike rather than one sample
    int colour = 1;   // Character: 0 Warm, 1 Neutral, 2 Bite
    bool drums = false; // bursts of noise every 300 ms instead of steady noise
};

void PrintTo (const SpikeCase& c, std::ostream* os) { *os << c.what; }

constexpr int blockSize = 512;
constexpr int spikeAt = rate; // on the grid of blocks, one second in

// Where the lift is compared, in seconds after the spike. The crest followers that set the
// automatic release rate on peaky material take longest to forget a spike.
std::pair<double, double> window (const SpikeCase& c) { return c.drums ? std::make_pair (20.0, 30.0) : std::make_pair (1.0, 3.0); }

// The material around the spike: noise at -40 dBFS RMS as the detector sees it (after the input
// gain), or its bursts, each decaying over 30 ms, with peaks at -30 dBFS.
float material (const SpikeCase& c, int channel, int i)
{
    const float gain = std::pow (10.0f, -c.inputDb / 20.0f);
    if (! c.drums)
        return noiseSample (channel, i, 0.01f * std::sqrt (3.0f) * gain);
    return noiseSample (channel, i, 0.0316f * gain) * std::exp (-(float) (i % (rate * 3 / 10)) / (0.03f * rate));
}

// The lift in dB over the window after the spike: the output's level over that of the input the
// output carries (delayed by the latency), both channels together.
double liftAfterSpike (const SpikeCase& c, bool withSpike)
{
    ProcessorHarness h;
    h.set ("input", c.inputDb);
    h.set ("colour", (float) c.colour);
    h.prepare (rate, blockSize);
    const int latency = h.p.getLatencySamples();
    const auto [from, to] = window (c);
    const int first = spikeAt + (int) (from * rate), end = spikeAt + (int) (to * rate);
    const int spikeLength = c.wholeBlock ? blockSize : 1;
    const auto signal = [&] (int channel, int i) {
        if (withSpike && channel == 0 && i >= spikeAt && i < spikeAt + spikeLength)
            return c.spike;
        return material (c, channel, i);
    };
    std::vector<float> right;
    const auto left = h.run (2, end + latency, blockSize, signal, &right);
    double out = 0.0, in = 0.0;
    for (int i = first; i < end; ++i)
        for (int channel = 0; channel < 2; ++channel)
        {
            const double y = channel == 0 ? left[(size_t) (i + latency)] : right[(size_t) (i + latency)];
            const double x = material (c, channel, i);
            out += y * y;
            in += x * x;
        }
    return 10.0 * std::log10 (out / in);
}
} // namespace

class HugeSpike : public ::testing::TestWithParam<SpikeCase> {};

// A spike near the float's limit must leave no follower or filter of the engine stuck: in the
// window after it the lift is what the same render gives without the spike.
TEST_P (HugeSpike, LiftComesBackAsWithoutTheSpike)
{
    const auto& c = GetParam();
    const double without = liftAfterSpike (c, false);
    ASSERT_GT (without, 0.3) << "the material is lifted";
    EXPECT_NEAR (liftAfterSpike (c, true), without, 0.1);
}

INSTANTIATE_TEST_SUITE_P (Processor, HugeSpike, ::testing::Values (
    SpikeCase { "one sample of 3e38", 3e38f, 0.0f, false },
    SpikeCase { "one block of 3e38", 3e38f, 0.0f, true },
    SpikeCase { "one block of -3e38", -3e38f, 0.0f, true },
    SpikeCase { "one sample of 1.7e38 at input +24 dB", 1.7e38f, 24.0f, false },
    SpikeCase { "one block of 1.7e38 at input +24 dB", 1.7e38f, 24.0f, true },
    SpikeCase { "one sample of 3e21", 3e21f, 0.0f, false },
    SpikeCase { "one block of 3e21", 3e21f, 0.0f, true },
    SpikeCase { "one sample of 3e38 at input +24 dB, Character Warm", 3e38f, 24.0f, false, 0 },
    SpikeCase { "one block of 1.7e38 at input +24 dB, Character Bite", 1.7e38f, 24.0f, true, 2 },
    SpikeCase { "one block of 3e21 on drum-like material", 3e21f, 0.0f, true, 1, true }
), kqtest::NamedByWhat {});

//==============================================================================
namespace
{
struct OverflowCase
{
    const char* what;
    int blockSize;
};

void PrintTo (const OverflowCase& c, std::ostream* os) { *os << c.what; }
} // namespace

class HugeBlock : public ::testing::TestWithParam<OverflowCase> {};

// At input +24 dB a block of 3e38 overflows to infinity once it is gained, on its way through the
// mix and the output gain; what reaches the host must still be finite and within +-64.
TEST_P (HugeBlock, OutputStaysFiniteAndWithinTheLimit)
{
    const int n = GetParam().blockSize;
    ProcessorHarness h;
    h.set ("input", 24.0f);
    h.prepare (rate, n);
    std::vector<float> right;
    const std::vector<float> left = h.run (2, 4800, n, [n] (int, int i) { return i < n ? 3e38f : 0.0f; }, &right);
    int bad = 0;
    const std::vector<float>* const channels[] { &left, &right };
    for (const auto* channel : channels)
        for (size_t i = 0; i < channel->size(); ++i)
            if (const float y = (*channel)[i]; ! (std::abs (y) <= 64.0f) && ++bad <= 5)
                ADD_FAILURE() << (channel == &left ? "left" : "right") << " sample " << i << ": " << y;
    EXPECT_EQ (bad, 0);
}

INSTANTIATE_TEST_SUITE_P (Processor, HugeBlock, ::testing::Values (
    OverflowCase { "blocks of 12", 12 },
    OverflowCase { "blocks of 5", 5 },
    OverflowCase { "blocks of 100", 100 },
    OverflowCase { "blocks of 8", 8 },
    OverflowCase { "blocks of 16", 16 },
    OverflowCase { "blocks of 64", 64 }
), kqtest::NamedByWhat {});

// The input meter measures the input after the input gain, which a block of 3e38 at +24 dB takes
// past the float's range. The published peaks must stay finite: the editor lets a shown peak fall
// by 0.6 dB a tick from the largest it took, which from infinity it never would.
TEST (HugeInputMeters, PeaksStayFiniteWhenTheGainedInputOverflows)
{
    ProcessorHarness h;
    h.set ("input", 24.0f);
    h.prepare (rate, blockSize);
    h.run (2, 4 * blockSize, blockSize, [] (int, int i) { return i < blockSize ? 3e38f : 0.0f; });
    EXPECT_TRUE (std::isfinite (h.p.inputPeakDb.load()));
    EXPECT_GT (h.p.inputPeakDb.load(), 700.0f) << "the overflow still reads as the loudest level there is";
    EXPECT_TRUE (std::isfinite (h.p.outputPeakDb.load()));
}
