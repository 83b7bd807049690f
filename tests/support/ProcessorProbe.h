#pragma once

#include "processor/PluginProcessor.h"

namespace kqtest
{
// The processor's own state, for tests: the engine and its preparation, the
// run grid, the latency setter, the sample rate, the engine's parameter
// snapshot and the hold on the typefaces. Tests set two of them to reach a
// case: the preparation flag and the rate, as a block that finds the engine
// unprepared would.
struct ProcessorProbe
{
    static kq::Engine& engine (PX04AudioProcessor& p) { return p.engine; }
    // Writes one working bin as the processor's own writers do: every bin then counts as
    // changed, so the next publication stores it.
    static void setLearnBin (PX04AudioProcessor& p, std::size_t bin, std::uint32_t count)
    {
        p.engine.learnBins[bin] = count;
        p.engine.learnChanged = kq::Engine::learnAllChanged;
    }
    static int enginePrepared (const PX04AudioProcessor& p) { return p.enginePrepared.load(); }
    static int runPosition (const PX04AudioProcessor& p) { return p.runPosition; }
    static juce::AsyncUpdater& latencySetter (PX04AudioProcessor& p) { return p.latencySetter; }
    static double sampleRate (const PX04AudioProcessor& p) { return p.sampleRate; }
    static kq::Params engineParams (const PX04AudioProcessor& p) { return p.engineParams(); }
    static const auto& sharedFonts (const PX04AudioProcessor& p) { return p.sharedFonts; }

    static void setUnprepared (PX04AudioProcessor& p, double sampleRate)
    {
        p.enginePrepared = -1;
        p.sampleRate = sampleRate;
    }
};
} // namespace kqtest
