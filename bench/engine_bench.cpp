// Cost of kq::Engine::processRun per stereo frame at 48 kHz, in the callback's shape:
// 512-sample blocks cut into 64-sample runs, with denormals flushed as the callback does.
#include "processor/engine/Engine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
 #include <xmmintrin.h>
#endif

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int frames = 48000;

// Flush-to-zero and denormals-are-zero, as the audio callback sets them.
struct FlushDenormals
{
#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
    unsigned int saved = _mm_getcsr();
    FlushDenormals() { _mm_setcsr (saved | 0x8040u); }
    ~FlushDenormals() { _mm_setcsr (saved); }
#elif defined(__aarch64__)
    std::uint64_t saved = 0;
    FlushDenormals()
    {
        asm volatile ("mrs %0, fpcr" : "=r"(saved));
        asm volatile ("msr fpcr, %0" ::"r"(saved | (1ull << 24)));
    }
    ~FlushDenormals() { asm volatile ("msr fpcr, %0" ::"r"(saved)); }
#endif
};

// Stereo noise whose level steps every 100 ms through the lift region, above the
// threshold and near the floor, so every branch of the gain computer is taken.
void music (std::vector<float>& left, std::vector<float>& right)
{
    const double stepsDb[] = { -40, -25, -18, -33, -12, -45, -28, -22 };
    left.resize (frames);
    right.resize (frames);
    std::uint32_t s = 12345u;
    for (int i = 0; i < frames; ++i)
    {
        const float amp = (float) std::pow (10.0, stepsDb[(i / 4800) % 8] / 20.0);
        s = s * 1664525u + 1013904223u;
        left[(size_t) i] = amp * ((float) (s >> 8) / 8388608.0f - 1.0f);
        s = s * 1664525u + 1013904223u;
        right[(size_t) i] = amp * ((float) (s >> 8) / 8388608.0f - 1.0f);
    }
}

struct Runner
{
    kq::Engine engine;
    kq::Params params;
    int runPosition = 0;
    std::uint32_t tick = 0;

    void block (float* l, float* r, int n)
    {
        engine.beginBlock (params);
        for (int pos = 0; pos < n;)
        {
            const int len = std::min (n - pos, 64 - runPosition);
            benchmark::DoNotOptimize (engine.processRun (l + pos, r + pos, len, tick));
            tick += (std::uint32_t) len;
            pos += len;
            runPosition = (runPosition + len) % 64;
        }
    }

    void signal (const std::vector<float>& inL, const std::vector<float>& inR, std::vector<float>& l, std::vector<float>& r)
    {
        l = inL;
        r = inR;
        for (int pos = 0; pos < frames; pos += blockSize)
            block (l.data() + pos, r.data() + pos, std::min (blockSize, frames - pos));
    }
};

void report (benchmark::State& state)
{
    const double done = (double) state.iterations() * frames;
    state.counters["ns_per_frame"] = benchmark::Counter (done * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter (done / rate, benchmark::Counter::kIsRate);
}

void run (benchmark::State& state, int colour, float release, bool silenceAfterNoise)
{
    FlushDenormals flush;
    Runner runner;
    runner.params.colour = colour;
    runner.params.upRelease = release;
    runner.engine.prepare (rate, runner.params);

    std::vector<float> inL, inR, l, r;
    music (inL, inR);
    runner.signal (inL, inR, l, r); // settle the followers
    if (silenceAfterNoise)
    {
        std::fill (inL.begin(), inL.end(), 0.0f);
        std::fill (inR.begin(), inR.end(), 0.0f);
        runner.signal (inL, inR, l, r);
    }

    for (auto _ : state)
    {
        runner.signal (inL, inR, l, r);
        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (r.data());
        benchmark::ClobberMemory();
    }
    report (state);
}

void Defaults (benchmark::State& s) { run (s, 1, 1000.0f, false); }
void Warm (benchmark::State& s) { run (s, 0, 1000.0f, false); }
void Bite (benchmark::State& s) { run (s, 2, 1000.0f, false); }
void FixedRelease (benchmark::State& s) { run (s, 1, 150.0f, false); }
void SilenceAfterNoise (benchmark::State& s) { run (s, 1, 1000.0f, true); }
} // namespace

BENCHMARK (Defaults)->Unit (benchmark::kMillisecond);
BENCHMARK (Warm)->Unit (benchmark::kMillisecond);
BENCHMARK (Bite)->Unit (benchmark::kMillisecond);
BENCHMARK (FixedRelease)->Unit (benchmark::kMillisecond);
BENCHMARK (SilenceAfterNoise)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
