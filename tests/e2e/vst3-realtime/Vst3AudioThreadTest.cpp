// The built VST3's process call must not allocate, also when the host sends more samples than
// the maximum it set up and the call is taken in pieces. The program counts allocations with the
// realtime suite's counting functions (tests/support/ThreadCounters), which it exports, so the
// plug-in's own allocations reach them too.

#include "tests/e2e/BuiltVst3Path.h"
#include "tests/support/CaseName.h"
#include "tests/support/ThreadCounters.h"
#include "tools/vst3-soak/RawVst3Host.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using kqtest::counters::allocations;
using Armed = kqtest::counters::Armed;

std::unique_ptr<kqvst3::RawVst3Host> loadPlugin()
{
    std::string error;
    auto host = kqvst3::RawVst3Host::load (e2e::builtVst3Path(), {}, error);
    EXPECT_NE (host, nullptr) << error;
    return host;
}
} // namespace

namespace
{
TEST (Vst3AudioThread, TheCounterSeesThePluginsAllocations)
{
    // Loading a state allocates inside the plug-in (its parser builds the state's tree); unseen,
    // the test below would prove nothing. The host's own copy of the bytes is one allocation.
    auto host = loadPlugin();
    ASSERT_NE (host, nullptr);
    const auto state = host->componentState();
    ASSERT_FALSE (state.empty());
    {
        Armed a;
        host->setComponentState (state);
    }
    EXPECT_GT (allocations, 1);
}

struct CallCase
{
    const char* description;
    int callSize;
};

void PrintTo (const CallCase& c, std::ostream* os)
{
    *os << c.description;
}

class Vst3ProcessCall : public testing::TestWithParam<CallCase>
{
};

TEST_P (Vst3ProcessCall, AllocatesNothing)
{
    auto host = loadPlugin();
    ASSERT_NE (host, nullptr);
    host->setupProcessing (Steinberg::Vst::kRealtime, 48000.0, 512);
    host->setActive (true);
    host->setProcessing (true);

    const int n = GetParam().callSize;
    std::vector<float> left ((size_t) n, 0.01f), right ((size_t) n, -0.01f), outLeft ((size_t) n), outRight ((size_t) n);
    const float* in[] = { left.data(), right.data() };
    float* out[] = { outLeft.data(), outRight.data() };
    const auto outputId = host->idOf ("Output");
    std::vector<kqvst3::ParamChange> changes { { outputId, 0.625 } }, reported;
    reported.reserve (64);

    // The host's own scratch copies and queues grow in the first call.
    host->process (in, out, n, Steinberg::Vst::kRealtime, true, changes, reported);

    {
        Armed a;
        for (int call = 0; call < 3; ++call)
        {
            changes[0].value = call % 2 == 0 ? 0.5 : 0.625;
            host->process (in, out, n, Steinberg::Vst::kRealtime, true, changes, reported);
        }
    }
    EXPECT_EQ (allocations, 0);
}

const CallCase callCases[] = {
    { "calls of the prepared 512", 512 },
    { "calls one sample over the prepared 512", 513 },
    { "calls of 65536 with 512 prepared", 65536 },
};

INSTANTIATE_TEST_SUITE_P (PreparedFor512, Vst3ProcessCall, testing::ValuesIn (callCases),
                          [] (const auto& p) { return kqtest::caseName (p.param.description); });
} // namespace
