#pragma once

#include "processor/engine/ScalarLane.h"

namespace kq
{
// The static lift in dB for a detector level L in dB, before the gate and the Focus weighting:
// a 6 dB knee centred on the threshold, the range limit with its 3 dB knee, then the fade-in
// over the 8 dB above the lift start. Works on one float or on every lane of a group type (four
// or eight samples).
template <typename V>
struct LiftLaw
{
    V threshold, slope, range, kneeTop, kneeBottom, liftStart;

    LiftLaw (float thresholdDb, float slopeK, float rangeDb, float liftStartDb) noexcept
        : threshold (splat<V> (thresholdDb)), slope (splat<V> (slopeK)), range (splat<V> (rangeDb)),
          kneeTop (splat<V> (rangeDb + 1.5f)), kneeBottom (splat<V> (rangeDb - 1.5f)), liftStart (splat<V> (liftStartDb))
    {
    }

    // Set in the lanes whose level is less than 3 dB over the threshold; elsewhere the knee,
    // and so the lift, is exactly 0.
    auto underKneeTop (const V& level) const noexcept { return greater (threshold - level, splat<V> (-3.0f)); }

    V operator() (const V& level) const noexcept
    {
        const V zero = splat<V> (0.0f), one = splat<V> (1.0f), three = splat<V> (3.0f);
        // Knee centred on the threshold.
        const V e = threshold - level, e3 = e + three;
        const V g0 = select (greaterOrEqual (e, three), slope * e,
                             select (greater (e, splat<V> (-3.0f)), slope * e3 * e3 / splat<V> (12.0f), zero));
        // Range limit with its quadratic knee, then 0..range.
        const V over = g0 - kneeBottom;
        const V g1 = select (greater (g0, kneeTop), range, select (greater (g0, kneeBottom), g0 - over * over / splat<V> (6.0f), g0));
        const V g2 = atMost (range, atLeast (g1, zero));
        // Fade-in above the lift start.
        const V w = atMost (one, atLeast ((level - liftStart) / splat<V> (8.0f), zero));
        return g2 * w * w * (three - splat<V> (2.0f) * w);
    }
};
} // namespace kq
