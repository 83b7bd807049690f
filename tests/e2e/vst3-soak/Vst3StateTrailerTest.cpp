// A VST3 component state ends in the framework's trailer: the plug-in's block, a zero word, the
// private data, the private data's size as a 64-bit word and "JUCEPrivateData". A damaged size
// must be refused without reading or pointing outside the state, and the plug-in's block must
// still load.

#include "tests/e2e/BuiltVst3Path.h"
#include "tests/support/CaseName.h"
#include "tools/vst3-soak/RawVst3Host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
constexpr char trailerName[] = "JUCEPrivateData";
constexpr size_t nameSize = sizeof (trailerName) - 1;

struct TrailerCase
{
    const char* description;
    // The size word to write, from the number of bytes in front of it.
    std::uint64_t (*size) (std::uint64_t bytesInFront, std::uint64_t written);
};

void PrintTo (const TrailerCase& c, std::ostream* os)
{
    *os << c.description;
}

class Vst3StateTrailer : public testing::TestWithParam<TrailerCase>
{
};

TEST_P (Vst3StateTrailer, ThePluginsBlockStillLoads)
{
    std::string error;
    auto host = kqvst3::RawVst3Host::load (e2e::builtVst3Path(), {}, error);
    ASSERT_NE (host, nullptr) << error;

    const auto outputId = host->idOf ("Output");
    std::vector<kqvst3::ParamChange> reported;
    host->flushParameters ({ { outputId, 0.625 } }, reported); // +6 dB
    auto state = host->componentState();
    host->flushParameters ({ { outputId, 0.5 } }, reported);   // back to 0 dB
    ASSERT_NEAR (host->controllerParam (outputId), 0.5, 1.0e-4);

    ASSERT_GT (state.size(), nameSize + 16);
    ASSERT_EQ (std::memcmp (state.data() + state.size() - nameSize, trailerName, nameSize), 0);
    const auto at = state.size() - nameSize - sizeof (std::uint64_t);
    std::uint64_t written = 0;
    std::memcpy (&written, state.data() + at, sizeof written);
    const auto size = GetParam().size (at, written);
    std::memcpy (state.data() + at, &size, sizeof size);

    EXPECT_EQ (host->setComponentState (state), Steinberg::kResultOk);
    EXPECT_NEAR (host->controllerParam (outputId), 0.625, 1.0e-4);
}

const TrailerCase trailerCases[] = {
    { "the size as written", [] (std::uint64_t, std::uint64_t written) { return written; } },
    { "one byte more than the bytes in front of it", [] (std::uint64_t inFront, std::uint64_t) { return inFront + 1; } },
    { "all the bytes in front of it, with no room for the zero word", [] (std::uint64_t inFront, std::uint64_t) { return inFront; } },
    // What is left for the plug-in wraps round to exactly its block once cut to an int, so only
    // the pointer to the private data goes wrong.
    { "4 GiB", [] (std::uint64_t, std::uint64_t) { return std::uint64_t { 1 } << 32; } },
};

INSTANTIATE_TEST_SUITE_P (DamagedSizes, Vst3StateTrailer, testing::ValuesIn (trailerCases),
                          [] (const auto& p) { return kqtest::caseName (p.param.description); });
} // namespace
