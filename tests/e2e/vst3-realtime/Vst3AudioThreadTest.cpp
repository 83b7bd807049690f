// The built VST3's process call must not allocate, also when the host sends more samples than
// the maximum it set up and the call is taken in pieces. This executable replaces the C
// library's allocation functions with counting versions (the plug-in's own allocations reach
// them too) that count only on a thread that armed them.

#include "tests/support/CaseName.h"
#include "tools/vst3-soak/RawVst3Host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
thread_local bool armed = false;
thread_local int allocations = 0;

void countAllocation() noexcept
{
    if (armed)
        ++allocations;
}

struct Armed
{
    Armed() { allocations = 0; armed = true; }
    ~Armed() { armed = false; }
};

std::string pluginPath()
{
    if (const char* fromEnv = std::getenv ("KQ_E2E_VST3"); fromEnv != nullptr && *fromEnv != 0)
        return fromEnv;
    return KQ_E2E_VST3_PATH;
}

std::unique_ptr<kqvst3::RawVst3Host> loadPlugin()
{
    std::string error;
    auto host = kqvst3::RawVst3Host::load (pluginPath(), {}, error);
    EXPECT_NE (host, nullptr) << error;
    return host;
}
} // namespace

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);

__attribute__ ((visibility ("default"))) void* malloc (size_t n)
{
    countAllocation();
    return __libc_malloc (n);
}

__attribute__ ((visibility ("default"))) void* calloc (size_t n, size_t size)
{
    countAllocation();
    return __libc_calloc (n, size);
}

__attribute__ ((visibility ("default"))) void* realloc (void* p, size_t n)
{
    countAllocation();
    return __libc_realloc (p, n);
}
}

namespace
{
TEST (Vst3AudioThread, TheCounterSeesThePluginsAllocations)
{
    // A program change allocates inside the plug-in; unseen, the test below would prove nothing.
    auto host = loadPlugin();
    ASSERT_NE (host, nullptr);
    const auto programId = host->programChangeId();
    {
        Armed a;
        host->setControllerParam (programId, 1.0);
    }
    EXPECT_GT (allocations, 0);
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
