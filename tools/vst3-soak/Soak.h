#pragma once

// Drives the built VST3 the way a headless DAW exports: choose a program, then re-prepare around
// each export (realtime -> offline -> realtime processing setup, with deactivation and
// activation), re-send every parameter after activation, and render. The plug-in runs its own
// message thread beside the host's threads, and the host's parameter queue is written from
// non-audio threads while the audio thread drains it. Every block is compared bit for bit with
// the engine run in-process; the values that reproduce it are the values the plug-in's engine
// received.

#include <cstdint>
#include <string>
#include <vector>

namespace kqvst3
{
// Where a program change comes from.
enum class ProgramSource
{
    hostThread,         // the host's main thread, through the controller, some blocks before the export
    justBeforeExport,   // the host's main thread, through the controller, right before the export re-prepares
    otherThread,        // another thread, through the controller, while the export renders
    duringPrepare,      // another thread, through the controller, while the host re-prepares for the export
    controllerAndQueue, // another thread, through the controller and the process call's queue together, while audio runs
    mixed               // one of the above, chosen at random for each cycle
};

struct SoakOptions
{
    std::string plugin;               // the .vst3 bundle
    std::uint32_t seed = 1;
    int cycles = 10;                  // program choices
    int exportsPerCycle = 3;
    int exportBlocks = 40;            // offline blocks per export
    int realtimeBlocks = 12;          // realtime blocks before and between exports
    ProgramSource source = ProgramSource::mixed;
    std::vector<int> programs { 5, 8 }; // host program numbers to choose from ("Vocal", "Drum Bus Parallel")
    int queueWriters = 2;             // threads that re-send parameter values into the queue while audio runs
    // Before re-sending its parameters after an activation, the host passes one process call
    // without audio, so the values the plug-in set itself (a program) are back in its model.
    // Without it the host may re-send values the plug-in has already replaced.
    bool refreshBeforeResend = true;
    // Before each export but a cycle's first, the host moves upHpf itself through its queue: a
    // host value that follows the plug-in's own change, once reported, must still apply.
    bool hostMovesHpf = false;
    bool logEveryBlock = false;       // otherwise only blocks that don't match as expected, and a summary per export
};

struct BlockRecord
{
    int cycle = 0, exportIndex = 0, block = 0;
    bool offline = false;
    bool inTransition = false;     // a program change was in flight during the call
    float expectedHpf = 0.0f;
    float engineHpf = 0.0f;        // the upHpf the block was rendered with (the expected one when unknown)
    bool reproduced = false;       // some value set reproduced the block bit for bit
    bool asExpected = false;       // reproduced with the expected values (any mix of old and new in a transition)
    std::string difference;        // the values it was rendered with, where they differ from the expected ones
    std::string sent;              // the parameter changes the host sent with the call
};

struct SoakResult
{
    bool loaded = false;
    std::string error;
    bool runLoopAsked = false;     // the plug-in asked for a run loop (and was refused)
    int blocks = 0;
    int unexpected = 0;            // blocks not rendered with the values the host expects
    int programChanges = 0;
    int blocksDuringChange = 0;    // blocks with a program change in flight during the call
    int preparesDuringChange = 0;  // activations that prepared while a program change was in flight
    int performEdits = 0, restarts = 0, outputChanges = 0;
    int restartsFromPluginThread = 0; // restartComponent calls from a thread the host never made
    float stateHpfAfter = -1.0f;   // upHpf in the component state after the last export
    float expectedHpfAfter = -1.0f; // and the value the host expects there
    std::vector<BlockRecord> records; // every block when logEveryBlock, else only the unexpected ones
    std::vector<std::string> log;  // one line per export and per unexpected block
    std::string firstProblem;      // the first unexpected block, in words
};

SoakResult runSoak (const SoakOptions& options);

const char* nameOf (ProgramSource source);
} // namespace kqvst3
