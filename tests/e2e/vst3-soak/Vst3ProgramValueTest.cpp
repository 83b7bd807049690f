// The host's program parameter set to values no program has: NaN, infinities and numbers far
// outside 0..1, through the controller alone, and through a process call's queue with the host
// setting the same value on its controller, as it does for automation it plays. An infinite or
// finite value is clamped into the program range; a NaN names no program and leaves the current
// one.

#include "tests/e2e/BuiltVst3Path.h"
#include "tests/support/CaseName.h"
#include "tools/vst3-soak/RawVst3Host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
constexpr int programs = 9;
constexpr int startProgram = 5;

// The host's program number in a component state: the stored Bottom Up preset plus one.
int programIn (const std::vector<std::uint8_t>& state)
{
    const std::string text (state.begin(), state.end());
    const std::string key = "upPreset=\"";
    const auto at = text.find (key);
    return at == std::string::npos ? -100 : std::atoi (text.c_str() + at + key.size()) + 1;
}

enum class Route
{
    queueAndController,
    controller
};

struct ProgramValueCase
{
    const char* description;
    Route route;
    double value;
    int program; // the program afterwards
};

void PrintTo (const ProgramValueCase& c, std::ostream* os)
{
    *os << c.description;
}

class Vst3ProgramValue : public testing::TestWithParam<ProgramValueCase>
{
};

TEST_P (Vst3ProgramValue, ClampedOrLeftAsItIs)
{
    std::string error;
    auto host = kqvst3::RawVst3Host::load (e2e::builtVst3Path(), {}, error);
    ASSERT_NE (host, nullptr) << error;
    const auto programId = host->programChangeId();
    ASSERT_NE (programId, Steinberg::Vst::kNoParamId);

    host->setControllerParam (programId, startProgram / (programs - 1.0));
    ASSERT_EQ (programIn (host->componentState()), startProgram);

    const auto& c = GetParam();
    if (c.route == Route::queueAndController)
    {
        std::vector<kqvst3::ParamChange> reported;
        host->flushParameters ({ { programId, c.value } }, reported);
    }
    host->setControllerParam (programId, c.value);

    EXPECT_EQ (programIn (host->componentState()), c.program);

    // The controller holds a value the host can show and send back: the program's own.
    const auto held = host->controllerParam (programId);
    EXPECT_TRUE (std::isfinite (held)) << held;
    EXPECT_NEAR (held * (programs - 1), c.program, 1.0e-9);
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

const ProgramValueCase programValueCases[] = {
    { "NaN through the queue and the controller", Route::queueAndController, nan, startProgram },
    { "plus infinity through the queue and the controller", Route::queueAndController, inf, programs - 1 },
    { "minus infinity through the queue and the controller", Route::queueAndController, -inf, 0 },
    { "1e30 through the queue and the controller", Route::queueAndController, 1.0e30, programs - 1 },
    { "-1e30 through the queue and the controller", Route::queueAndController, -1.0e30, 0 },
    { "NaN through the controller", Route::controller, nan, startProgram },
    { "plus infinity through the controller", Route::controller, inf, programs - 1 },
    { "minus infinity through the controller", Route::controller, -inf, 0 },
    { "1e30 through the controller", Route::controller, 1.0e30, programs - 1 },
    { "-1e30 through the controller", Route::controller, -1.0e30, 0 },
    { "program 7's own value through the queue and the controller", Route::queueAndController, 7.0 / 8.0, 7 },
};

INSTANTIATE_TEST_SUITE_P (OutOfRange, Vst3ProgramValue, testing::ValuesIn (programValueCases),
                          [] (const auto& p) { return kqtest::caseName (p.param.description); });
} // namespace
