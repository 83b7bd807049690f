#pragma once

#include "processor/engine/Engine.h"
#include "processor/engine/RunGrid.h"
#include "support/EngineProbe.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kqtest
{
// Drives a kq::Engine the way the audio callback does: per-block values once per block,
// runs that end on a 64-sample grid carried across blocks, and the histogram tick.
struct EngineRig
{
    kq::Engine engine;
    kq::Params params;
    int runPosition = 0;
    std::uint32_t learnTick = 0;
    bool workingFully = false; // no stage rests: the reference for the ones that may

    void prepare (double rate = 48000.0)
    {
        engine.prepare (rate, params);
        runPosition = 0;
    }

    // One block, in place; right may be null (mono). Returns the block's largest lift.
    float block (float* left, float* right, int n)
    {
        if (workingFully)
            EngineProbe::beginBlockWorkingFully (engine, params);
        else
            engine.beginBlock (params);
        float lift = 0.0f;
        kq::forEachRun (runPosition, n, [&] (int pos, int run) {
            lift = std::max (lift, engine.processRun (left + pos, right != nullptr ? right + pos : nullptr, run, learnTick));
            learnTick += (std::uint32_t) run;
        });
        return lift;
    }

    // A whole signal in blocks of blockSize, in place.
    void process (std::vector<float>& left, std::vector<float>* right, int blockSize = 512)
    {
        const int total = (int) left.size();
        for (int pos = 0; pos < total; pos += blockSize)
        {
            const int n = std::min (blockSize, total - pos);
            block (left.data() + pos, right != nullptr ? right->data() + pos : nullptr, n);
        }
    }

    void process (std::vector<float>& left, std::vector<float>& right, int blockSize = 512) { process (left, &right, blockSize); }
};

inline float dbToAmp (double db) { return (float) std::pow (10.0, db / 20.0); }

inline std::vector<float> sine (int n, double freq, double peakDb, double rate = 48000.0)
{
    std::vector<float> v ((size_t) n);
    const double amp = std::pow (10.0, peakDb / 20.0);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = (float) (amp * std::sin (6.283185307179586 * freq * i / rate));
    return v;
}

// Deterministic white noise in -amp..amp.
inline std::vector<float> noise (int n, double peakDb, std::uint32_t seed)
{
    std::vector<float> v ((size_t) n);
    const double amp = std::pow (10.0, peakDb / 20.0);
    std::uint32_t s = seed * 2654435761u + 12345u;
    for (auto& x : v)
    {
        s = s * 1664525u + 1013904223u;
        x = (float) (amp * ((double) (s >> 8) / 8388608.0 - 1.0));
    }
    return v;
}

inline std::vector<float> concat (std::vector<float> a, const std::vector<float>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// Peak of |x| over [from, to).
inline float peakOf (const std::vector<float>& v, size_t from, size_t to)
{
    float m = 0.0f;
    for (size_t i = from; i < to && i < v.size(); ++i)
        m = std::max (m, std::abs (v[i]));
    return m;
}
} // namespace kqtest
