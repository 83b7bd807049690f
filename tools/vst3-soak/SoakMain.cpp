// kq-vst3-soak: loads the built VST3 in a host that offers no run loop, re-prepares it around
// exports as a headless DAW does, changes programs from several threads and checks every block
// against the engine run in-process. Prints one line per export, one per block that the
// settled values don't reproduce, and a summary; exits 1 when any block was wrong.

#include "tools/vst3-soak/Soak.h"

#include "processor/UpPresetTable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace
{
// Goes to stderr; every caller returns exit code 2 straight after it.
void usage()
{
    std::fprintf (stderr,
                  "usage: kq-vst3-soak PLUGIN.vst3 [--seed N] [--cycles N] [--exports N] [--blocks N]\n"
                  "                    [--realtime-blocks N] [--source host|before-export|other|prepare|queue|mixed]\n"
                  "                    [--programs 5,8] [--writers N] [--stale-resend]\n"
                  "                    [--host-moves-hpf] [--every-block]\n");
}

// Maps each --source word to its ProgramSource. An unknown word leaves source untouched and
// returns false, which makes main print the usage and exit with 2.
bool parseSource (const std::string& text, kqvst3::ProgramSource& source)
{
    using kqvst3::ProgramSource;
    if (text == "host")
        source = ProgramSource::hostThread;
    else if (text == "before-export")
        source = ProgramSource::justBeforeExport;
    else if (text == "other")
        source = ProgramSource::otherThread;
    else if (text == "prepare")
        source = ProgramSource::duringPrepare;
    else if (text == "queue")
        source = ProgramSource::controllerAndQueue;
    else if (text == "mixed")
        source = ProgramSource::mixed;
    else
        return false;
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    kqvst3::SoakOptions options;
    // An option that needs a value matches only when another argument follows. A trailing "--seed"
    // therefore falls through to the last branch and ends with the usage and exit code 2.
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        // Advances i past the value it reads. strtol reads leading decimal digits, so text without
        // any gives 0.
        auto number = [&] { return (int) std::strtol (argv[++i], nullptr, 10); };

        if (arg == "--seed" && hasValue)
            options.seed = (std::uint32_t) std::strtoul (argv[++i], nullptr, 10);
        else if (arg == "--cycles" && hasValue)
            options.cycles = number();
        else if (arg == "--exports" && hasValue)
            options.exportsPerCycle = number();
        else if (arg == "--blocks" && hasValue)
            options.exportBlocks = number();
        else if (arg == "--realtime-blocks" && hasValue)
            options.realtimeBlocks = number();
        else if (arg == "--writers" && hasValue)
            options.queueWriters = number();
        else if (arg == "--stale-resend")
            options.refreshBeforeResend = false;
        else if (arg == "--host-moves-hpf")
            options.hostMovesHpf = true;
        else if (arg == "--every-block")
            options.logEveryBlock = true;
        else if (arg == "--source" && hasValue)
        {
            if (! parseSource (argv[++i], options.source))
                return usage(), 2;
        }
        else if (arg == "--programs" && hasValue)
        {
            // The list replaces the default {5, 8} instead of adding to it: "3,7" gives {3, 7}.
            options.programs.clear();
            std::stringstream list (argv[++i]);
            for (std::string item; std::getline (list, item, ',');)
                options.programs.push_back (std::atoi (item.c_str()));
        }
        else if (arg.rfind ("--", 0) != 0 && options.plugin.empty())
            options.plugin = arg;
        else
            return usage(), 2;
    }

    if (options.plugin.empty() || options.programs.empty())
        return usage(), 2;
    // Accepts numbers from 0 up to and including the size of upPresets.
    for (int p : options.programs)
        if (p < 0 || p > (int) px04::upPresets.size())
            return usage(), 2;

    const auto result = kqvst3::runSoak (options);
    // A plug-in that fails to load exits with 2, the same code as bad arguments, and separate from
    // 1 for blocks that don't match.
    if (! result.loaded)
    {
        std::fprintf (stderr, "kq-vst3-soak: %s\n", result.error.c_str());
        return 2;
    }

    for (const auto& line : result.log)
        std::printf ("%s\n", line.c_str());
    if (options.logEveryBlock)
        for (const auto& r : result.records)
            std::printf ("block c%d e%d %s %d: upHpf expected %g engine %g%s%s%s sent {%s}\n", r.cycle, r.exportIndex,
                         r.offline ? "offline" : "realtime", r.block, (double) r.expectedHpf, (double) r.engineHpf,
                         r.inTransition ? " (program change in flight)" : "", r.asExpected ? "" : " NOT AS EXPECTED",
                         r.difference.empty() ? "" : (" [" + r.difference + "]").c_str(), r.sent.c_str());

    std::printf ("%d blocks, %d not as expected, %d during a program change; %d preparations during a program change; %d program changes, %d performEdit, %d restartComponent, "
                 "%d output changes; %d restartComponent from the plug-in's own thread; run loop %s; upHpf in the final state %g\n",
                 result.blocks, result.unexpected, result.blocksDuringChange, result.preparesDuringChange, result.programChanges, result.performEdits, result.restarts,
                 result.outputChanges, result.restartsFromPluginThread, result.runLoopAsked ? "asked for and refused" : "not asked for",
                 (double) result.stateHpfAfter);
    // Exits with 1 when any block was not rendered with the expected values, even if everything
    // else went as planned.
    return result.unexpected == 0 ? 0 : 1;
}
