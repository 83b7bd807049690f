// A host that sends more samples in one process call than the maximum it gave in
// setupProcessing (some do after a buffer-size change). The plug-in must take such a call
// safely and render exactly what the same material gives in blocks within that maximum, the
// call's parameter changes applied from the call's first sample.

#include "tests/e2e/BuiltVst3Path.h"
#include "tests/support/CaseName.h"
#include "tools/vst3-soak/RawVst3Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using Steinberg::Vst::kRealtime;

constexpr double sampleRate = 48000.0;
constexpr int preparedMaximum = 512;
constexpr int calls = 3;

struct Stereo
{
    std::vector<float> left, right;
};

// Quiet material whose level swells and falls, so the lift moves all the time.
Stereo material (int length)
{
    Stereo s { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
    constexpr double twoPi = 6.283185307179586;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const double level = 0.01 * (1.1 + std::sin (twoPi * 3.0 * t));
        s.left[(size_t) i] = (float) (level * std::sin (twoPi * 220.0 * t));
        s.right[(size_t) i] = (float) (level * std::sin (twoPi * 330.0 * t + 1.0));
    }
    return s;
}

struct OversizeCase
{
    const char* description;
    int callSize;
};

void PrintTo (const OversizeCase& c, std::ostream* os)
{
    *os << c.description;
}

class Vst3OversizeBlocks : public testing::TestWithParam<OversizeCase>
{
protected:
    // Two instances, both prepared for blocks of at most 512 samples.
    void SetUp() override
    {
        for (auto* host : { &oversize, &permitted })
        {
            std::string error;
            *host = kqvst3::RawVst3Host::load (e2e::builtVst3Path(), {}, error);
            ASSERT_NE (*host, nullptr) << error;
            (*host)->setupProcessing (kRealtime, sampleRate, preparedMaximum);
            (*host)->setActive (true);
            (*host)->setProcessing (true);
        }
    }

    // Renders the input as `calls` process calls of callSize samples, each cut into blocks of at
    // most blockLimit. The second call's first block carries a change of the output level.
    Stereo render (kqvst3::RawVst3Host& host, const Stereo& in, int callSize, int blockLimit)
    {
        const auto outputId = host.idOf ("Output");
        Stereo out { std::vector<float> (in.left.size()), std::vector<float> (in.left.size()) };

        for (int call = 0; call < calls; ++call)
        {
            for (int start = 0; start < callSize; start += blockLimit)
            {
                const auto at = (size_t) (call * callSize + start);
                const int n = std::min (blockLimit, callSize - start);
                const float* input[] = { in.left.data() + at, in.right.data() + at };
                float* output[] = { out.left.data() + at, out.right.data() + at };
                std::vector<kqvst3::ParamChange> changes, reported;
                if (call == 1 && start == 0)
                    changes.push_back ({ outputId, 0.625 }); // +6 dB
                EXPECT_EQ (host.process (input, output, n, kRealtime, true, changes, reported), Steinberg::kResultOk);
            }
        }
        return out;
    }

    std::unique_ptr<kqvst3::RawVst3Host> oversize, permitted;
};

TEST_P (Vst3OversizeBlocks, RenderAsTheSameMaterialInPermittedBlocks)
{
    const int callSize = GetParam().callSize;
    const auto in = material (calls * callSize);

    const auto taken = render (*oversize, in, callSize, callSize);
    const auto expected = render (*permitted, in, callSize, preparedMaximum);

    // The plug-in processed the material: its last call is neither silent nor the input.
    const auto last = (size_t) ((calls - 1) * callSize);
    ASSERT_TRUE (std::any_of (expected.left.begin() + (long) last, expected.left.end(), [] (float v) { return v != 0.0f; }));
    ASSERT_FALSE (std::equal (expected.left.begin() + (long) last, expected.left.end(), in.left.begin() + (long) last));

    for (size_t i = 0; i < in.left.size(); ++i)
    {
        if (taken.left[i] != expected.left[i] || taken.right[i] != expected.right[i])
        {
            ADD_FAILURE() << "first difference at sample " << i << " (call " << (int) i / callSize << ", sample "
                          << (int) i % callSize << " of the call): " << taken.left[i] << ", " << taken.right[i]
                          << " instead of " << expected.left[i] << ", " << expected.right[i];
            break;
        }
    }
}

const OversizeCase oversizeCases[] = {
    { "one sample over the prepared 512", 513 },
    { "eight times the prepared 512", 4096 },
    { "128 times the prepared 512", 65536 },
};

INSTANTIATE_TEST_SUITE_P (PreparedFor512, Vst3OversizeBlocks, testing::ValuesIn (oversizeCases),
                          [] (const auto& p) { return kqtest::caseName (p.param.description); });
} // namespace
