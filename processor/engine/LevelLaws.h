#pragma once

#include "processor/engine/ScalarLane.h"

// What the detector makes of its envelopes: the level in dB and the transient measure's raw
// value, on a group of samples (one float, or every lane of a group type), then the two short
// recursions on them, one sample at a time: the transient measure's decay and the gate.

namespace kq
{
// The level in dB of an envelope: 20 log10 (envelope) above 0.000001, else -120.
template <typename V>
[[gnu::always_inline]] inline V levelDbOf (const V& envelope) noexcept
{
    const auto audible = greater (envelope, splat<V> (0.000001f));
    return select (audible, splat<V> (20.0f) * log10Of (select (audible, envelope, splat<V> (1.0f))), splat<V> (-120.0f));
}

// The transient measure's raw value from the envelope, its level in dB and the slow envelope:
// how far the envelope's level stands above the slow one's, 0 up to 2 dB, 1 from 8 dB, and 0
// where the envelope is 0.00001 or less. The slow envelope counts as at least 0.000001 (-120 dB).
// Where the envelope is at most 1.25 times the slow one (1.94 dB) the value is 0 before any
// logarithm, so the slow envelope's logarithm is taken only when some lane rises past that.
template <typename V>
[[gnu::always_inline]] inline V rawTransient (const V& envelope, const V& level, const V& slow) noexcept
{
    const V zero = splat<V> (0.0f), one = splat<V> (1.0f);
    const auto rising = both (greater (envelope, splat<V> (1.25f) * slow), greater (envelope, splat<V> (0.00001f)));
    if (! anyLaneOf (rising))
        return zero;
    const V slowDb = splat<V> (20.0f) * log10Of (atLeast (slow, splat<V> (0.000001f)));
    return select (rising, atMost (one, atLeast (((level - slowDb) - splat<V> (2.0f)) / splat<V> (6.0f), zero)), zero);
}

// The transient measure: it decays by its coefficient every sample and rises at once to a
// larger raw value.
[[gnu::always_inline]] inline float decayedTransient (float transient, float raw, float decay) noexcept
{
    return atLeast (transient * decay, raw);
}

// The gate's hysteresis on the level: it opens above the opening level, shuts below the closing
// level and keeps its state in between (and at either level).
[[gnu::always_inline]] inline bool gateAfter (bool open, float level, float openAbove, float shutBelow) noexcept
{
    if (level > openAbove)
        return true;
    if (level < shutBelow)
        return false;
    return open;
}
} // namespace kq
