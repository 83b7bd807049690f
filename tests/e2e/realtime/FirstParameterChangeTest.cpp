// The built VST3 and LV2 on a host's audio thread: a block that carries a parameter's first
// change from the host allocates nothing. The host hands the change over in its process call
// (VST3: the parameter queue; LV2: the parameter's input), and the plug-in's wrapper sets the
// parameter there.
#include "e2e/BuiltPlugin.h"
#include "tests/support/ThreadCounters.h"

#include <string>
#include <thread>
#include <vector>

using kqhost::Format;
using kqtest::counters::allocations;
using kqtest::counters::Armed;

namespace
{
class FirstParameterChange : public ::testing::TestWithParam<Format>
{
};

TEST_P (FirstParameterChange, EveryParameterMovesWithoutAnAllocationOnTheAudioThread)
{
    auto host = e2e::loadPrepared (GetParam(), 48000.0, 256);
    ASSERT_NE (host, nullptr);
    // The first blocks after preparation may settle the wrapper's own buffers (LV2 reports its
    // latency only then); what is asked is the parameters' first changes after that.
    host->processSilence (1024);

    juce::AudioBuffer<float> block (host->getNumInputChannels(), 256);
    std::vector<std::string> allocating[2];
    // A thread of its own, as a host's audio thread is: the plug-in sees the changes away from
    // its message thread.
    std::thread audio ([&]
    {
        for (auto& found : allocating)
            for (const auto& id : e2e::parameterIds())
            {
                auto* param = host->findParameter (id);
                if (param == nullptr)
                {
                    found.push_back ("missing " + id.toStdString());
                    continue;
                }
                // Far from the value it holds, so even a choice moves.
                host->setNormalised (id, param->getValue() < 0.5f ? 1.0f : 0.0f);
                block.clear();
                int counted = 0;
                {
                    Armed a;
                    host->process (block);
                    counted = allocations;
                }
                if (counted != 0)
                    found.push_back (id.toStdString() + " (" + std::to_string (counted) + ")");
            }
    });
    audio.join();

    EXPECT_EQ (allocating[0], std::vector<std::string> {}) << "first change";
    EXPECT_EQ (allocating[1], std::vector<std::string> {}) << "second change";
}

INSTANTIATE_TEST_SUITE_P (BuiltBinaries, FirstParameterChange, ::testing::Values (Format::vst3, Format::lv2), e2e::paramName);
} // namespace
