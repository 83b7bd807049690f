#pragma once

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace kqbench
{
// Pink noise: white noise through a sum of one-pole sections that follows a -3 dB per octave
// slope within a fraction of a dB over the audio band, without its mean and scaled to an exact
// RMS (dBFS, 0 dB = RMS 1). Each seed gives its own channel.
inline std::vector<float> pinkNoise (double rmsDb, std::size_t frames, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> white (-1.0, 1.0);
    std::vector<double> x (frames);
    double b[7] {};
    for (auto& v : x)
    {
        const double w = white (random);
        b[0] = 0.99886 * b[0] + w * 0.0555179;
        b[1] = 0.99332 * b[1] + w * 0.0750759;
        b[2] = 0.96900 * b[2] + w * 0.1538520;
        b[3] = 0.86650 * b[3] + w * 0.3104856;
        b[4] = 0.55000 * b[4] + w * 0.5329522;
        b[5] = -0.7616 * b[5] - w * 0.0168980;
        v = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362;
        b[6] = w * 0.115926;
    }
    double mean = 0.0, square = 0.0;
    for (double v : x)
        mean += v;
    mean /= (double) frames;
    for (double v : x)
        square += (v - mean) * (v - mean);
    const double scale = std::pow (10.0, rmsDb / 20.0) / std::sqrt (square / (double) frames);
    std::vector<float> out (frames);
    for (std::size_t i = 0; i < frames; ++i)
        out[i] = (float) ((x[i] - mean) * scale);
    return out;
}

// The two levels the benchmarks compare at, in dBFS RMS: above the default threshold (nothing is
// lifted, the output is the delayed input) and 20 dB lower, where the defaults lift it.
inline constexpr double aboveThresholdDb = -25.5;
inline constexpr double liftingDb = -45.5;
} // namespace kqbench
