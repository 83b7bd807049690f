#pragma once

#include "processor/engine/Engine.h"

#include <cstdint>
#include <vector>

namespace kqtest
{
// The engine's private state, for tests: what they read to check a law, and the one value a
// test sets to reach a case (the sample count that drives the 16-sample cadence).
struct EngineProbe
{
    static double rate (const kq::Engine& e) { return e.rate; }
    static int delaySize (const kq::Engine& e) { return e.delaySize; }
    static const kq::Smoothed& current (const kq::Engine& e) { return e.current; }
    static const kq::Smoothed& target (const kq::Engine& e) { return e.target; }
    static float gainModeOn (const kq::Engine& e) { return e.gainModeOn; }

    static const kq::Biquad& detectorHpf (const kq::Engine& e) { return e.detectorHpf; }
    static float detectorHpfFreq (const kq::Engine& e) { return e.detectorHpfFreq; }
    static int holdLeft (const kq::Engine& e) { return e.holdLeft; }
    static int holdSamples (const kq::Engine& e) { return e.holdSamples; }
    static bool gateOpen (const kq::Engine& e) { return e.gateOpen; }
    static float level (const kq::Engine& e) { return e.level; }
    static float liftDb (const kq::Engine& e) { return e.liftDb; }
    static float autoRiseRate (const kq::Engine& e) { return e.autoRiseRate; }
    static std::uint32_t cadence (const kq::Engine& e) { return e.cadence; }
    static void setCadence (kq::Engine& e, std::uint32_t samples) { e.cadence = samples; }

    // The block's values as beginBlock forms them, but with every stage at work: the voicing
    // filters run at Neutral, and everything runs in a settled bypass. The reference for the
    // stages that may rest.
    static void beginBlockWorkingFully (kq::Engine& e, const kq::Params& params)
    {
        e.beginBlock (params);
        e.voicingRests = false;
        e.bypassRests = false;
    }

    // The builds of the stages and the choice among them.
    using Kernel = kq::Engine::Kernel;
    static Kernel bestKernel (bool cpuHasAvx2) { return kq::Engine::bestKernel (cpuHasAvx2); }
    static Kernel kernel (const kq::Engine& e) { return e.kernel; }
    static void useKernel (kq::Engine& e, Kernel k) { e.kernel = k; }

    // True when the processor runs the AVX2 kernel's instructions.
    static bool cpuHasAvx2() { return kq::Engine::cpuHasAvx2(); }

    // The kernels this build has and this processor can run.
    static std::vector<Kernel> kernelsHere()
    {
        std::vector<Kernel> kernels { Kernel::portable };
        if (bestKernel (false) == Kernel::sse)
            kernels.push_back (Kernel::sse);
        if (cpuHasAvx2() && bestKernel (true) == Kernel::avx2)
            kernels.push_back (Kernel::avx2);
        return kernels;
    }

    static const kq::Biquad& warmLowPass (const kq::Engine& e) { return e.warmLowPass; }
    static const kq::Biquad& warmShelf (const kq::Engine& e) { return e.warmShelf; }
    static const kq::Biquad& biteHighPass (const kq::Engine& e) { return e.biteHighPass; }
    static const kq::Biquad& bitePeak (const kq::Engine& e) { return e.bitePeak; }
};
} // namespace kqtest
