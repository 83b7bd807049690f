#pragma once

// The detector's followers, one sample at a time on the one float of a lane type (PortableLane,
// SseLane): the peak hold, the envelope with an instant attack and its release, the slow
// envelope that mirrors it, and the crest followers. Each is one law written once for every
// kernel, so that its cases can be worked through alone.

namespace kq
{
// Peak hold of the detector's value p (at least 0). A value at or above the held peak restarts
// the hold, holdLength samples; while the hold runs the held peak stands and holdLeft counts
// down; after it the detector's value passes. Returns h, the held peak's new value.
// The held peak times min (holdLeft, 1) is the held peak while the hold runs and 0 after it,
// and both it and p are at least 0, so the larger of the two is h either way. The hold left (a
// whole number of samples, exact in a float) never exceeds its length, so a restart is the
// larger of the length and the count down: no branch on noise that goes either way.
template <typename L>
[[gnu::always_inline]] inline L holdPeak (L p, L& heldPeak, L& holdLeft, L holdLength) noexcept
{
    const L one = L::of (1.0f);
    const L standing = heldPeak * atMost (holdLeft, one);
    const L h = atLeast (standing, p);
    const L running = atLeast (holdLeft - one, L::zero());
    holdLeft = atLeast (running, whereAtLeast (p, heldPeak, holdLength));
    heldPeak = h;
    return h;
}

// An envelope with an instant attack: x itself when x is above the envelope, else a release
// step toward x by the coefficient. The step lands at or below x exactly when x is above the
// envelope, so the larger of the two is the new envelope. The crest peak follows x = p with
// its own release.
template <typename L>
[[gnu::always_inline]] inline L instantAttack (L envelope, L x, L release) noexcept
{
    return atLeast (x + (envelope - x) * release, x);
}

// The slow envelope, mirrored: it rises toward the envelope by the attack coefficient and falls
// with it at once.
template <typename L>
[[gnu::always_inline]] inline L slowEnvelope (L slow, L envelope, L attack) noexcept
{
    return atMost (envelope, envelope + (slow - envelope) * attack);
}

// The crest follower's mean square of p: coeff times the last one plus rest (1 - coeff) times p^2.
template <typename L>
[[gnu::always_inline]] inline L meanSquare (L last, L p, L coeff, L rest) noexcept
{
    return coeff * last + rest * p * p;
}
} // namespace kq
