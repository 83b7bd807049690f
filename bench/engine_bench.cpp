// Cost of kq::Engine::processRun per stereo frame at 48 kHz, in the callback's shape: blocks
// cut into runs on the 64-sample grid, with denormals flushed as the callback does.
//
//   build/bench/engine_bench --benchmark_counters_tabular=true
//
// Two more modes serve speed work on the engine:
//   engine_bench --hash [--dump DIR]   renders fixed material under several settings and prints
//                                      a hash of each output (optionally writing the raw floats),
//                                      so that output can be compared bit for bit across changes;
//   engine_bench --drive CASE [BLOCK]  settles CASE, then renders it once inside measuredPass(),
//                                      for instruction counts:
//     valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*measuredPass*'
//         build/bench/engine_bench --drive quiet 512
#include "bench/PinkNoise.h"
#include "processor/engine/Engine.h"
#include "processor/engine/RunGrid.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
 #include <xmmintrin.h>
#endif

namespace
{
constexpr double rate = 48000.0;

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

struct Stereo
{
    std::vector<float> left, right;
};

// Stereo white noise whose level steps every 100 ms through the lift region, above the
// threshold and near the floor, so every branch of the gain computer is taken.
Stereo levelSteps (int frames)
{
    const double stepsDb[] = { -40, -25, -18, -33, -12, -45, -28, -22 };
    Stereo s { std::vector<float> ((size_t) frames), std::vector<float> ((size_t) frames) };
    std::uint32_t seed = 12345u;
    for (int i = 0; i < frames; ++i)
    {
        const float amp = (float) std::pow (10.0, stepsDb[(i / 4800) % 8] / 20.0);
        seed = seed * 1664525u + 1013904223u;
        s.left[(size_t) i] = amp * ((float) (seed >> 8) / 8388608.0f - 1.0f);
        seed = seed * 1664525u + 1013904223u;
        s.right[(size_t) i] = amp * ((float) (seed >> 8) / 8388608.0f - 1.0f);
    }
    return s;
}

// Pink-ish noise (white noise through three one-pole sections, about -3 dB per octave from
// 20 Hz to 10 kHz) scaled to an RMS level in dBFS; each channel has its own noise.
std::vector<float> pinkish (int frames, double rmsDb, std::uint32_t seed)
{
    std::vector<double> v ((size_t) frames);
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, sum = 0.0;
    std::uint32_t s = seed * 2654435761u + 777u;
    for (auto& x : v)
    {
        s = s * 1664525u + 1013904223u;
        const double white = (double) (s >> 8) / 8388608.0 - 1.0;
        b0 = 0.99765 * b0 + white * 0.0990460;
        b1 = 0.96300 * b1 + white * 0.2965164;
        b2 = 0.57000 * b2 + white * 1.0526913;
        x = b0 + b1 + b2 + white * 0.1848;
        sum += x * x;
    }
    const double scale = std::pow (10.0, rmsDb / 20.0) / std::sqrt (sum / frames);
    std::vector<float> out ((size_t) frames);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = (float) (v[i] * scale);
    return out;
}

enum class Material { quiet, loud, steps, silence, pinkQuiet, pinkLoud };

// -45.5 dBFS RMS is lifted at the defaults; -25.5 dBFS RMS sits above the threshold.
Stereo material (Material m, int frames)
{
    switch (m)
    {
        case Material::quiet: return { pinkish (frames, -45.5, 1), pinkish (frames, -45.5, 2) };
        case Material::loud: return { pinkish (frames, -25.5, 3), pinkish (frames, -25.5, 4) };
        case Material::steps: return levelSteps (frames);
        // The peer comparison's pink noise (bench/PinkNoise.h), its seeds as kq_lv2_timer writes it.
        case Material::pinkQuiet: return { kqbench::pinkNoise (kqbench::liftingDb, (size_t) frames, 2), kqbench::pinkNoise (kqbench::liftingDb, (size_t) frames, 1002) };
        case Material::pinkLoud: return { kqbench::pinkNoise (kqbench::aboveThresholdDb, (size_t) frames, 1), kqbench::pinkNoise (kqbench::aboveThresholdDb, (size_t) frames, 1001) };
        case Material::silence: break;
    }
    return { std::vector<float> ((size_t) frames, 0.0f), std::vector<float> ((size_t) frames, 0.0f) };
}

// Every 250 ms another mix of controls: Character, gains, mix, bypass (held long enough to
// settle), gain mode, detector high-pass, Focus and release.
void automate (kq::Params& p, int step)
{
    p.colour = (step / 2) % 3;
    p.inputDb = step % 5 == 1 ? 9.0f : (step % 5 == 3 ? -6.0f : 0.0f);
    p.outputDb = step % 11 == 6 ? -4.0f : 0.0f;
    p.upMix = step % 7 == 2 ? 0.4f : 1.0f;
    p.bypassed = step % 8 == 4 || step % 8 == 5;
    p.gainModeOn = step % 6 != 5;
    p.upHpf = step % 4 == 3 ? 0.0f : 90.0f;
    p.upFocus = step % 9 == 4 ? -60.0f : 30.0f;
    p.upRelease = step % 10 == 7 ? 150.0f : 1000.0f;
}

struct Case
{
    const char* name;
    Material material;
    int colour = 1;
    float release = 1000.0f, focus = 30.0f;
    bool bypassed = false; // engaged after the first second
    bool automated = false;
    bool mono = false;
    bool stepsFirst = false; // the level steps, then two seconds of digital silence, then the material
    int colourLater = -1;    // the Character after two seconds
};

const Case cases[] = {
    { "quiet", Material::quiet },
    { "loud", Material::loud },
    { "quiet_warm", Material::quiet, 0 },
    { "quiet_bite", Material::quiet, 2 },
    { "quiet_fixed_release", Material::quiet, 1, 150.0f },
    { "quiet_attack_focus", Material::quiet, 1, 150.0f, -70.0f },
    { "quiet_bypassed", Material::quiet, 1, 1000.0f, 30.0f, true },
    { "quiet_warm_bypassed", Material::quiet, 0, 1000.0f, 30.0f, true },
    { "quiet_mono", Material::quiet, 1, 1000.0f, 30.0f, false, false, true },
    { "steps", Material::steps },
    { "steps_automated", Material::steps, 1, 1000.0f, 30.0f, false, true },
    { "quiet_automated", Material::quiet, 1, 1000.0f, 30.0f, false, true },
    { "silence_then_quiet", Material::quiet, 1, 1000.0f, 30.0f, false, false, false, true },
    { "silence", Material::silence, 1, 1000.0f, 30.0f, false, false, false, true },
    { "quiet_neutral_then_warm", Material::quiet, 1, 1000.0f, 30.0f, false, false, false, false, 0 },
    { "pink_quiet", Material::pinkQuiet },
    { "pink_loud", Material::pinkLoud },
    { "pink_quiet_bypassed", Material::pinkQuiet, 1, 1000.0f, 30.0f, true },
};

const Case* findCase (const std::string& name)
{
    for (const auto& c : cases)
        if (name == c.name)
            return &c;
    return nullptr;
}

struct Runner
{
    kq::Engine engine;
    kq::Params params;
    const Case& setting;
    int blockSize;
    int runPosition = 0;
    std::uint32_t tick = 0;
    long position = 0; // frames rendered since preparation

    Runner (const Case& c, int block) : setting (c), blockSize (block)
    {
        params.colour = c.colour;
        params.upRelease = c.release;
        params.upFocus = c.focus;
        if (c.automated)
            automate (params, 0);
        engine.prepare (rate, params);
    }

    void block (float* l, float* r, int n)
    {
        if (setting.automated)
            automate (params, (int) (position / 12000));
        if (setting.bypassed)
            params.bypassed = position >= (long) rate;
        if (setting.colourLater >= 0 && position >= (long) (2 * rate))
            params.colour = setting.colourLater;
        engine.beginBlock (params);
        kq::forEachRun (runPosition, n, [&] (int pos, int len) {
            benchmark::DoNotOptimize (engine.processRun (l + pos, r != nullptr ? r + pos : nullptr, len, tick));
            tick += (std::uint32_t) len;
        });
        position += n;
    }

    // Renders the signal in place.
    void render (Stereo& s)
    {
        const int frames = (int) s.left.size();
        for (int pos = 0; pos < frames; pos += blockSize)
            block (s.left.data() + pos, setting.mono ? nullptr : s.right.data() + pos, std::min (blockSize, frames - pos));
    }
};

// The case's whole input: the material, after its prefix.
Stereo input (const Case& c, int frames)
{
    Stereo s = material (c.material, frames);
    if (c.stepsFirst)
    {
        const Stereo before = levelSteps (frames / 2);
        s.left.insert (s.left.begin(), (size_t) (2 * rate), 0.0f);
        s.right.insert (s.right.begin(), (size_t) (2 * rate), 0.0f);
        s.left.insert (s.left.begin(), before.left.begin(), before.left.end());
        s.right.insert (s.right.begin(), before.right.begin(), before.right.end());
    }
    if (c.mono)
        s.right = s.left;
    return s;
}

//==============================================================================
// Benchmarks: the case's input is rendered once to settle the engine (bypass engages in that
// pass), then its material over and over.
constexpr int benchFrames = 96000;

void report (benchmark::State& state, int frames)
{
    const double done = (double) state.iterations() * frames;
    state.counters["ns_per_frame"] = benchmark::Counter (done * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter (done / rate, benchmark::Counter::kIsRate);
}

void runCase (benchmark::State& state, const char* name)
{
    FlushDenormals flush;
    const Case& c = *findCase (name);
    Runner runner (c, (int) state.range (0));
    Stereo s = input (c, benchFrames);
    runner.render (s);
    const Stereo in = material (c.material, benchFrames);
    for (auto _ : state)
    {
        s = in;
        runner.render (s);
        benchmark::DoNotOptimize (s.left.data());
        benchmark::DoNotOptimize (s.right.data());
        benchmark::ClobberMemory();
    }
    report (state, benchFrames);
}

//==============================================================================
std::uint64_t fnv1a (const std::vector<float>& v, std::uint64_t h)
{
    for (float x : v)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        for (int b = 0; b < 4; ++b)
        {
            h ^= (bits >> (8 * b)) & 0xffu;
            h *= 0x100000001b3ull;
        }
    }
    return h;
}

int hashAll (const char* dumpDir)
{
    FlushDenormals flush;
    constexpr int frames = 8 * 48000;
    for (const auto& c : cases)
        for (int blockSize : { 512, 32 })
        {
            if (blockSize == 32 && ! c.automated)
                continue;
            Runner runner (c, blockSize);
            Stereo s = input (c, frames);
            runner.render (s);
            const auto h = fnv1a (s.right, fnv1a (s.left, 0xcbf29ce484222325ull));
            const std::string name = std::string (c.name) + "_" + std::to_string (blockSize);
            std::printf ("%-28s %016" PRIx64 "\n", name.c_str(), h);
            if (dumpDir != nullptr)
            {
                std::ofstream out (std::string (dumpDir) + "/" + name + ".f32", std::ios::binary);
                for (size_t i = 0; i < s.left.size(); ++i)
                {
                    out.write (reinterpret_cast<const char*> (&s.left[i]), sizeof (float));
                    out.write (reinterpret_cast<const char*> (&s.right[i]), sizeof (float));
                }
            }
        }
    return 0;
}

// Kept out of line so that an instruction counter can collect inside it alone.
[[gnu::noinline]] void measuredPass (Runner& runner, Stereo& s)
{
    runner.render (s);
}

int drive (const char* name, int blockSize)
{
    const Case* c = findCase (name);
    if (c == nullptr)
    {
        std::fprintf (stderr, "no case %s\n", name);
        return 1;
    }
    FlushDenormals flush;
    constexpr int frames = 4 * 48000;
    Runner runner (*c, blockSize);
    Stereo s = input (*c, frames);
    runner.render (s);
    s = material (c->material, frames);
    if (c->mono)
        s.right = s.left;
    measuredPass (runner, s);
    std::printf ("%s: %d frames in blocks of %d\n", name, frames, blockSize);
    return 0;
}
} // namespace

BENCHMARK_CAPTURE (runCase, Lifting, "quiet")->Arg (512)->Arg (64)->Arg (32)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runCase, AboveThreshold, "loud")->Arg (512)->Arg (64)->Arg (32)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runCase, BypassSettled, "quiet_bypassed")->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runCase, PinkLifting, "pink_quiet")->Arg (512)->Arg (64)->Arg (32)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runCase, PinkAboveThreshold, "pink_loud")->Arg (512)->Arg (64)->Arg (32)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runCase, PinkBypassSettled, "pink_quiet_bypassed")->Arg (512)->Arg (64)->Arg (32)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runCase, Warm, "quiet_warm")->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runCase, WarmBypassSettled, "quiet_warm_bypassed")->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runCase, Bite, "quiet_bite")->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runCase, FixedRelease, "quiet_fixed_release")->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runCase, LevelSteps, "steps")->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runCase, SilenceAfterMaterial, "silence")->Arg (512)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    if (argc >= 2 && std::strcmp (argv[1], "--hash") == 0)
        return hashAll (argc >= 4 && std::strcmp (argv[2], "--dump") == 0 ? argv[3] : nullptr);
    if (argc >= 3 && std::strcmp (argv[1], "--drive") == 0)
        return drive (argv[2], argc >= 4 ? std::atoi (argv[3]) : 512);

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
