// Stored outputs for a few settings, so that reworking the engine for speed is shown to
// keep its output. Run with KQ_REGEN_GOLDEN=1 to write the file anew from the current engine.
#include "EngineRig.h"

#include "processor/engine/Quad.h"
#include "tests/support/SourceTree.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sstream>
#include <string>

using kqtest::EngineRig;

namespace
{
constexpr int frames = 19200; // 0.4 s at 48 kHz
constexpr int stride = 24;    // every 24th stereo frame is stored

std::filesystem::path goldenFile()
{
    return kqtest::sourceFile ("tests/processor/engine/data/engine_golden.txt");
}

// Level steps through the lift region, above the threshold, below the floor and silence.
std::vector<float> levelled (std::vector<float> v, std::uint32_t salt)
{
    const double stepsDb[] = { -38, -22, -47, -30, -300, -12, -55, -33 };
    const int len = frames / 8;
    for (int i = 0; i < frames; ++i)
        v[(size_t) i] *= kqtest::dbToAmp (stepsDb[(i / len + salt) % 8]);
    return v;
}

std::pair<std::vector<float>, std::vector<float>> stimulus (bool tone)
{
    if (tone)
        return { levelled (kqtest::sine (frames, 1000.0, 0.0), 0), levelled (kqtest::sine (frames, 1530.0, -3.0), 1) };
    return { levelled (kqtest::noise (frames, 0.0, 101), 0), levelled (kqtest::noise (frames, -2.0, 102), 3) };
}

struct Setting
{
    const char* name;
    int colour;
    float focus, release;
    bool automated; // controls move while it plays
    bool afterGap = false; // noise, then 2.5 s of digital silence before the stimulus
};

const Setting settings[] = {
    { "defaults", 1, 30, 1000, false },
    { "warm", 0, 30, 1000, false },
    { "bite", 2, 30, 1000, false },
    { "fixed_release", 1, 30, 120, false },
    { "attack_focus", 1, -70, 1000, false },
    { "automated", 1, 30, 1000, true },
    { "after_silence", 1, 30, 1000, false, true },
};

// Every 100 ms another control moves: Character, input gain, mix, bypass, gain mode.
void automate (kq::Params& p, int position)
{
    const int step = position / 4800;
    p.colour = step % 3;
    p.inputDb = step >= 1 ? 9.0f : 0.0f;
    p.upMix = step >= 2 ? 0.4f : 1.0f;
    p.bypassed = step == 3;
    p.gainModeOn = step < 3;
}

using Kernel = kqtest::EngineProbe::Kernel;

// The stored frames of one setting, rendered by the kernel that preparation chooses or by
// another one.
std::vector<float> render (const Setting& s, bool tone, std::optional<Kernel> kernel = std::nullopt)
{
    EngineRig rig;
    rig.params.colour = s.colour;
    rig.params.upFocus = s.focus;
    rig.params.upRelease = s.release;
    if (s.automated)
        automate (rig.params, 0);
    rig.prepare();
    if (kernel)
        kqtest::EngineProbe::useKernel (rig.engine, *kernel);
    if (s.afterGap)
    {
        auto l = kqtest::concat (kqtest::noise (12000, -30.0, 7), std::vector<float> (120000, 0.0f));
        auto r = kqtest::concat (kqtest::noise (12000, -33.0, 8), std::vector<float> (120000, 0.0f));
        rig.process (l, r, 480);
    }
    auto [left, right] = stimulus (tone);
    for (int pos = 0; pos < frames; pos += 480)
    {
        if (s.automated)
            automate (rig.params, pos);
        rig.block (left.data() + pos, right.data() + pos, std::min (480, frames - pos));
    }
    std::vector<float> kept;
    for (int i = 0; i < frames; i += stride)
    {
        kept.push_back (left[(size_t) i]);
        kept.push_back (right[(size_t) i]);
    }
    return kept;
}

const char* kernelName (Kernel k)
{
    switch (k)
    {
        case Kernel::portable: return "portable";
        case Kernel::sse: return "SSE";
        case Kernel::avx2: return "AVX2";
    }
    return "?";
}

std::string caseName (const Setting& s, bool tone) { return std::string (s.name) + (tone ? "_tone" : "_noise"); }

std::map<std::string, std::vector<float>> readGolden()
{
    std::map<std::string, std::vector<float>> out;
    std::ifstream in (goldenFile());
    std::string line;
    while (std::getline (in, line))
    {
        std::istringstream fields (line);
        std::string name;
        fields >> name;
        float v;
        while (fields >> v)
            out[name].push_back (v);
    }
    return out;
}

bool regenerating()
{
    const char* flag = std::getenv ("KQ_REGEN_GOLDEN");
    return flag != nullptr && std::string (flag) == "1";
}
} // namespace

TEST (EngineGolden, OutputMatchesTheStoredRendering)
{
    if (regenerating())
    {
        std::filesystem::create_directories (goldenFile().parent_path());
        std::ofstream out (goldenFile());
        for (const auto& s : settings)
            for (bool tone : { false, true })
            {
                out << caseName (s, tone);
                char buf[32];
                for (float v : render (s, tone))
                {
                    std::snprintf (buf, sizeof (buf), " %.9g", (double) v);
                    out << buf;
                }
                out << '\n';
            }
        ASSERT_TRUE (out.good());
        GTEST_SKIP() << "wrote " << goldenFile();
    }

    const auto golden = readGolden();
    ASSERT_FALSE (golden.empty()) << "missing " << goldenFile();
    for (const auto& s : settings)
        for (bool tone : { false, true })
        {
            const auto name = caseName (s, tone);
            const auto it = golden.find (name);
            ASSERT_NE (it, golden.end()) << name;
            const auto now = render (s, tone);
            ASSERT_EQ (now.size(), it->second.size()) << name;
            int bad = 0;
            for (size_t i = 0; i < now.size(); ++i)
                if (std::abs (now[i] - it->second[i]) > 1e-5f && ++bad <= 5)
                    ADD_FAILURE() << name << " value " << i << ": " << now[i] << " stored " << it->second[i];
            EXPECT_EQ (bad, 0) << name;
        }
}

// The portable, SSE and AVX2 builds of the stages give the same bits, so a machine's output does
// not depend on which one its processor gets.
TEST (EngineGolden, EveryKernelRendersTheSameBits)
{
    const auto kernels = kqtest::EngineProbe::kernelsHere();
    for (Kernel k : kernels)
        RecordProperty (std::string ("kernel_") + kernelName (k), "tested");
    for (const auto& s : settings)
        for (bool tone : { false, true })
        {
            const auto chosen = render (s, tone);
            for (Kernel k : kernels)
                EXPECT_EQ (render (s, tone, k), chosen) << caseName (s, tone) << " on the " << kernelName (k) << " kernel";
        }
}

// Preparation picks the AVX2 build only on a processor that has AVX2.
TEST (EngineGolden, KernelChoiceFallsBackWithoutAvx2)
{
    EXPECT_NE (kqtest::EngineProbe::bestKernel (false), Kernel::avx2);
    EXPECT_EQ (kqtest::EngineProbe::bestKernel (false), KQ_QUAD_SSE ? Kernel::sse : Kernel::portable);
    EXPECT_EQ (kqtest::EngineProbe::bestKernel (true), KQ_ENGINE_AVX2 ? Kernel::avx2 : kqtest::EngineProbe::bestKernel (false));
}
