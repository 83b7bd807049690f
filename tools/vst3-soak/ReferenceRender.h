#pragma once

// The plug-in's signal path run in-process on the same engine code, so that every block a
// hosted plug-in renders can be compared bit for bit with what the engine gives for known
// parameter values. Several value sets can give the same bits for a while (a smaller range
// changes nothing until the lift reaches it), so the checker follows every set that has
// reproduced the blocks so far and settles on one when the segment ends.

#include "processor/engine/Engine.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kqvst3
{
// The parameters the signal path reads.
enum EngineParam
{
    input,
    output,
    colour,
    compress,
    gainMode,
    bypass,
    upThreshold,
    upFloor,
    upRange,
    upRatio,
    upFocus,
    upRelease,
    upHpf,
    upMix,
    engineParamCount
};

struct EngineParamSpec
{
    const char* id;
    const char* title; // the name hosts see
    float start, end, interval, skew;
    float defaultValue;
};

const std::array<EngineParamSpec, engineParamCount>& engineParamSpecs();

// Plain values as the plug-in's parameter tree holds them (its "raw" values).
using RawValues = std::array<float, engineParamCount>;

RawValues defaultRawValues();

// The raw value the tree holds after a host sets this normalised value: the framework's
// skewed, snapped conversion, done as it does it in single precision.
float rawFromNormalised (EngineParam p, double normalised);

// The normalised value the plug-in sets for a plain value (its presets do this).
float normalisedFromPlain (EngineParam p, float plain);

// What the engine takes from raw values, as the processor forms it.
kq::Params engineParamsFrom (const RawValues& raw);

// "id=value" for every value that differs from against.
std::string describe (const RawValues& raw, const RawValues& against);

// A value set a block may have been rendered with. Values the host has every reason to expect
// cost nothing; the others cost more, and the cheapest history that reproduces every block wins.
struct Candidate
{
    RawValues values {};
    int cost = 0;
};

class ReferenceRender
{
public:
    // Mirrors prepareToPlay, once per value set it may have read (the expected one first).
    // Starts a new segment.
    void prepare (double sampleRate, const std::vector<Candidate>& preparations);

    // Mirrors one processBlock: renders in (two channels of n samples) from the histories still
    // standing with each candidate, and keeps those whose bits equal the plug-in's. Each history
    // also tries the values of its own last block at keepCost (parameters stay where they are
    // unless something moves them). At most maxHistories are tried, the cheapest first. Returns
    // false, changing nothing, when no history and candidate reproduce the block.
    bool check (const float* const* in, const float* const* pluginOut, int n, const std::vector<Candidate>& candidates,
                int keepCost, size_t maxHistories = 256);

    // Nothing reproduces this block: no later block of the segment is checked.
    void lose();
    bool lost() const { return lostAt >= 0; }

    struct Segment
    {
        RawValues preparedWith {};
        int preparedCost = 0;          // the cost of the preparation's values
        std::vector<RawValues> blocks; // the values each block was rendered with
        int cost = 0;
        int lostAt = -1;               // the first block nothing reproduced, or -1
    };

    // The cheapest history of the segment so far.
    Segment resolve() const;

private:
    struct State
    {
        kq::Engine engine;
        int runPosition = 0;
        std::uint32_t learnTick = 0;
    };

    struct History
    {
        State state;
        int cost = 0;
        RawValues preparedWith {};
        int preparedCost = 0;
        std::vector<RawValues> blocks;
    };

    void render (State& s, const float* const* in, int n, const RawValues& raw);
    std::vector<History> advance (const float* const* in, const float* const* pluginOut, int n,
                                  const std::vector<Candidate>& candidates, int keepCost, size_t maxHistories);

    double rate = 48000.0;
    std::vector<History> histories;
    int blockCount = 0;
    int lostAt = -1;
    std::uint32_t learnTick = 0; // the processor never resets it
    std::vector<float> out0, out1;
};
} // namespace kqvst3
