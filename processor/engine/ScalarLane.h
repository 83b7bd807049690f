#pragma once

#include "processor/engine/FastMath.h"

#include <type_traits>

namespace kq
{
// One float behaves as a lane of the group types of Quad.h, a bool as one lane of their masks,
// so that a law over groups of samples is written once and can be worked through on one float.
inline bool greater (float a, float b) noexcept { return a > b; }
inline bool greaterOrEqual (float a, float b) noexcept { return a >= b; }
inline bool both (bool a, bool b) noexcept { return a && b; }
inline float select (bool mask, float a, float b) noexcept { return mask ? a : b; }
inline float atLeast (float a, float b) noexcept { return a < b ? b : a; }
inline float atMost (float a, float b) noexcept { return a < b ? a : b; }
inline float log10Of (float x) noexcept { return fastLog10 (x); }

// x in every lane.
template <typename V>
inline V splat (float x) noexcept
{
    if constexpr (requires { V::all (x); })
        return V::all (x);
    else
        return x;
}

// True when the mask is set in some lane.
template <typename M>
inline bool anyLaneOf (const M& mask) noexcept
{
    if constexpr (std::is_same_v<M, bool>)
        return mask;
    else
        return mask.anyLane();
}
} // namespace kq
