#pragma once

#include "processor/PluginProcessor.h"

#include <cmath>

// One editor tick's worth of metering as the audio thread leaves it: peaks in
// dBFS and a steady RMS level of the output over 800 samples.
inline void feedMeters (PX04AudioProcessor& p, float inputPeakDb, float outputPeakDb, float outputRmsDb, float liftDb)
{
    p.inputPeakDb.store (inputPeakDb);
    p.outputPeakDb.store (outputPeakDb);
    p.liftPeakDb.store (liftDb);
    const double meanSquare = std::pow (10.0, outputRmsDb / 10.0);
    p.outputSumSquares[0].store (meanSquare * 800.0);
    p.outputSumSquares[1].store (meanSquare * 800.0);
    p.meterSampleCount.store (800);
}
