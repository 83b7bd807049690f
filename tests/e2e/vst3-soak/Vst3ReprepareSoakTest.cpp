// The built VST3 in a host that speaks VST3 directly and offers no run loop, so the plug-in runs
// its own message thread beside the host's threads. The host re-prepares it around exports
// (realtime -> offline -> realtime), re-sends every parameter after each activation, writes its
// parameter queue from threads other than the audio thread, and chooses programs from several
// places. Every block is compared bit for bit with the engine run in-process on the values the
// host expects.

#include "tests/e2e/BuiltVst3Path.h"
#include "tests/support/CaseName.h"
#include "tools/vst3-soak/Soak.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace
{
struct SoakCase
{
    const char* description;
    kqvst3::ProgramSource source;
    std::uint32_t seed;
};

void PrintTo (const SoakCase& c, std::ostream* os)
{
    *os << c.description;
}

class Vst3ReprepareSoak : public testing::TestWithParam<SoakCase>
{
};

// The checks every soak must pass, whatever its options.
void expectEveryBlockAsTheHostExpects (const kqvst3::SoakOptions& options)
{
    const auto result = kqvst3::runSoak (options);
    ASSERT_TRUE (result.loaded) << result.error;

    // It looked for a run loop, found none, and served its messages from its own thread.
    EXPECT_TRUE (result.runLoopAsked);
    EXPECT_GT (result.restartsFromPluginThread, 0);

    EXPECT_EQ (result.programChanges, options.cycles);
    EXPECT_EQ (result.unexpected, 0) << result.firstProblem;
    EXPECT_EQ (result.stateHpfAfter, result.expectedHpfAfter);
}

TEST_P (Vst3ReprepareSoak, EveryBlockHasTheProgramsValues)
{
    kqvst3::SoakOptions options;
    options.plugin = e2e::builtVst3Path();
    options.source = GetParam().source;
    options.seed = GetParam().seed;
    options.cycles = 6;
    options.exportsPerCycle = 3;
    options.programs = { 0, 1, 2, 3, 4, 5, 6, 7, 8 };
    expectEveryBlockAsTheHostExpects (options);
}

// A host that re-sends its whole model right after each activation, before a process call has
// brought a program's values back to it, sends the values the program replaced. The program's
// values must win: the export has to render with them, not with the host's older ones. A value
// the host sets after the program's values have reached it must still win over the program.
// Between "Bass" and "Drum Bus Parallel" upHpf moves between 0 and 100 Hz, and each seed below
// has the two cycles choose one each, so every case changes the detector's high-pass.
class Vst3StaleResend : public testing::TestWithParam<SoakCase>
{
};

TEST_P (Vst3StaleResend, TheProgramsValuesWinOverTheHostsOlderOnes)
{
    kqvst3::SoakOptions options;
    options.plugin = e2e::builtVst3Path();
    options.source = GetParam().source;
    options.seed = GetParam().seed;
    options.cycles = 2;
    options.exportsPerCycle = 2;
    options.programs = { 7, 8 };
    options.refreshBeforeResend = false;
    options.hostMovesHpf = true;
    expectEveryBlockAsTheHostExpects (options);
}

const SoakCase soakCases[] = {
    { "program chosen on the host's main thread some blocks before the exports", kqvst3::ProgramSource::hostThread, 1 },
    { "program chosen on the host's main thread right before the export re-prepares", kqvst3::ProgramSource::justBeforeExport, 2 },
    { "program chosen from another thread while the export renders", kqvst3::ProgramSource::otherThread, 3 },
    { "program chosen from another thread while the plug-in activates", kqvst3::ProgramSource::duringPrepare, 4 },
    { "program chosen through controller and queue together while audio runs", kqvst3::ProgramSource::controllerAndQueue, 5 },
};

INSTANTIATE_TEST_SUITE_P (ProgramSources, Vst3ReprepareSoak, testing::ValuesIn (soakCases),
                          [] (const auto& p) { return kqtest::caseName (p.param.description); });

const SoakCase staleResendCases[] = {
    { "program chosen on the host's main thread right before the export re-prepares", kqvst3::ProgramSource::justBeforeExport, 1 },
    { "program chosen from another thread while the plug-in activates", kqvst3::ProgramSource::duringPrepare, 1 },
    { "program chosen from another thread while the export renders", kqvst3::ProgramSource::otherThread, 1 },
    { "program chosen through controller and queue together while audio runs", kqvst3::ProgramSource::controllerAndQueue, 3 },
};

INSTANTIATE_TEST_SUITE_P (ProgramSources, Vst3StaleResend, testing::ValuesIn (staleResendCases),
                          [] (const auto& p) { return kqtest::caseName (p.param.description); });
} // namespace
