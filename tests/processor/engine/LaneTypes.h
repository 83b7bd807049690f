#pragma once

// The lane types of the engine's kernels, for the laws written once over a lane type: a law's
// cases run on every type this build has and this processor can run.

#include "processor/engine/Quad.h"
#include "support/EngineProbe.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace kqtest
{
// The name of a lane type, for failures.
template <typename T>
const char* laneTypeName()
{
    if constexpr (std::is_same_v<T, kq::PortableLane>)
        return "PortableLane";
    else if constexpr (std::is_same_v<T, kq::PortableQuad>)
        return "PortableQuad";
#if KQ_QUAD_SSE
    else if constexpr (std::is_same_v<T, kq::SseLane>)
        return "SseLane";
    else if constexpr (std::is_same_v<T, kq::SseQuad>)
        return "SseQuad";
#endif
#if KQ_ENGINE_AVX2
    else if constexpr (std::is_same_v<T, kq::Avx2Octet>)
        return "Avx2Octet";
#endif
    else
        return "float";
}

// False for the AVX2 type on a processor without AVX2 (its code must not run there).
template <typename V>
bool runsHere()
{
#if KQ_ENGINE_AVX2
    if constexpr (std::is_same_v<V, kq::Avx2Octet>)
        return EngineProbe::cpuHasAvx2();
#endif
    return true;
}

#if KQ_ENGINE_AVX2
// The AVX2 type's operations are built for AVX2 alone: as in the engine's AVX2 kernel, every
// call is inlined into a function built for it.
template <typename F>
[[gnu::target ("avx2,fma"), gnu::flatten]] void runOnAvx2 (const F& f)
{
    f.template operator()<kq::Avx2Octet>();
}
#endif

// Calls f.template operator()<V>(), where V may be any group type that runs here.
template <typename V, typename F>
void runOn (const F& f)
{
#if KQ_ENGINE_AVX2
    if constexpr (std::is_same_v<V, kq::Avx2Octet>)
        runOnAvx2 (f);
    else
#endif
        f.template operator()<V>();
}

// The lanes of the group that f.template operator()<V>() gives.
template <typename V, typename F>
std::vector<float> lanesOf (const F& f)
{
    alignas (32) float lanes[8] {};
    runOn<V> ([&]<typename T>() { f.template operator()<T>().store (lanes); });
    return std::vector<float> (lanes, lanes + V::lanes);
}

// Calls check.template operator()<V>() for every group type that runs here, naming the type in
// its failures.
template <typename F>
void forEachGroupType (const F& check)
{
    auto one = [&]<typename V>()
    {
        if (! runsHere<V>())
            return;
        SCOPED_TRACE (laneTypeName<V>());
        check.template operator()<V>();
    };
    one.template operator()<kq::PortableQuad>();
#if KQ_QUAD_SSE
    one.template operator()<kq::SseQuad>();
#endif
#if KQ_ENGINE_AVX2
    one.template operator()<kq::Avx2Octet>();
#endif
}

// The same for the one-float lane types of the per-sample recursions.
template <typename F>
void forEachLaneType (const F& check)
{
    auto one = [&]<typename L>()
    {
        SCOPED_TRACE (laneTypeName<L>());
        check.template operator()<L>();
    };
    one.template operator()<kq::PortableLane>();
#if KQ_QUAD_SSE
    one.template operator()<kq::SseLane>();
#endif
}

inline std::uint32_t bitsOf (float x) { return std::bit_cast<std::uint32_t> (x); }

// A law over one float and over every group type, law.template operator()<V> (in), where in (k)
// gives its k-th input as a V: the law is to give every lane what it gives that lane's input on
// one float, bit for bit. Each lane position in turn holds the case's inputs, the other lanes the
// filler's, so a lane that takes another's value or a whole-group shortcut that spoils a lane
// shows. Returns the result on one float.
template <typename Law, std::size_t N>
float expectEveryLaneAsOnOneFloat (const Law& law, const std::array<float, N>& input, const std::array<float, N>& filler)
{
    auto onOneFloat = [&] (const std::array<float, N>& x) { return law.template operator()<float> ([&] (int k) { return x[(size_t) k]; }); };
    const float single = onOneFloat (input), other = onOneFloat (filler);
    forEachGroupType ([&]<typename V>()
    {
        for (int at = 0; at < V::lanes; ++at)
        {
            alignas (32) float groups[N][8] {};
            for (size_t k = 0; k < N; ++k)
                for (int lane = 0; lane < V::lanes; ++lane)
                    groups[k][lane] = lane == at ? input[k] : filler[k];
            const auto lanes = lanesOf<V> ([&]<typename T>() { return law.template operator()<T> ([&] (int k) { return T::load (groups[k]); }); });
            for (int lane = 0; lane < V::lanes; ++lane)
            {
                const float value = lanes[(size_t) lane], expected = lane == at ? single : other;
                EXPECT_EQ (bitsOf (value), bitsOf (expected)) << value << " for " << expected << " in lane " << lane << " of " << V::lanes
                                                              << ", the case in lane " << at;
            }
        }
    });
    return single;
}
} // namespace kqtest
