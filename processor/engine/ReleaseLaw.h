#pragma once

#include "processor/engine/FastMath.h"
#include "processor/engine/ScalarLane.h"

#include <cmath>

// The release law: the automatic release's rate from the crest followers, and the lift's attack
// and release toward its aim, one sample at a time.

namespace kq
{
// One update of the automatic release's rise rate (dB per second) from the crest followers: 2 %
// of the way toward its aim, 20 dB/s for a crest factor of 6 dB or less, 120 dB/s for 18 dB or
// more, and between them in proportion; 70 dB/s while the rms is 0.00001 or less (silence).
inline float releaseRateStep (float rise, float crestPeak, float crestMeanSquare) noexcept
{
    const float rms = std::sqrt (crestMeanSquare);
    float v = 0.5f;
    if (rms > 0.00001f)
    {
        const float crest = crestPeak / rms;
        v = (20.0f * fastLog10 (crest < 0.000001f ? 0.000001f : crest) - 6.0f) / 12.0f;
    }
    const float aim = v < 0.0f ? 20.0f : 20.0f + 100.0f * (1.0f < v ? 1.0f : v);
    return rise + (aim - rise) * 0.02f;
}

// The lift's attack and release toward its aim, in dB, with the run's coefficients. A lift
// above its aim falls by the fall coefficient, the slow one drawn toward the fast one by the
// transient measure. Below its aim it rises: with the fixed release by the release coefficient,
// which an Attack focus draws toward the snap's in a transient; with the automatic release by
// the rate step (the rise rate over the sample rate) up to the aim, and an Attack focus in a
// transient moves it toward where the snap would take it, when that is higher. A lift that ends
// under 0.00001 dB is 0.
struct LiftSmoothing
{
    float slowCoeff, fastLessSlow, attackFocus, snapCoeff, releaseCoeff;
    bool autoRelease;

    LiftSmoothing (float fastCoeff, float slowCoefficient, float attack, float snap, float release, bool automatic) noexcept
        : slowCoeff (slowCoefficient), fastLessSlow (fastCoeff - slowCoefficient), attackFocus (attack), snapCoeff (snap),
          releaseCoeff (release), autoRelease (automatic)
    {
    }

    // The fall coefficient for the transient measure, on one float or on every lane of a group
    // type: it depends on nothing else, so a stage forms it for a group of samples at once.
    template <typename V>
    [[gnu::always_inline]] V fallCoeff (const V& transient) const noexcept
    {
        return splat<V> (slowCoeff) + transient * splat<V> (fastLessSlow);
    }

    // The lift after one sample, from the lift before it, its aim, the sample's fall coefficient,
    // the rate step and the transient measure. An Attack term of exactly 0 changes nothing and
    // is left out. The fall coefficient and the rate step are taken by reference, so that a
    // stage loads each only on the branch that uses it.
    [[gnu::always_inline]] float operator() (float lift, float aim, const float& fall, const float& riseStep, float transient) const noexcept
    {
        const bool attackWeights = attackFocus != 0.0f;
        float l = lift;
        if (l > aim)
            l = aim + (l - aim) * fall;
        else if (! autoRelease)
        {
            const float c = attackWeights ? releaseCoeff + attackFocus * transient * (snapCoeff - releaseCoeff) : releaseCoeff;
            l = aim + (l - aim) * c;
        }
        else
        {
            const float sum = l + riseStep;
            const float r = aim < sum ? aim : sum;
            if (attackWeights)
            {
                const float q = aim + (l - aim) * snapCoeff;
                l = r + attackFocus * transient * ((r < q ? q : r) - r);
            }
            else
                l = r;
        }
        // A branch rather than a select (the empty asm keeps the compiler from turning it into
        // one): the lift seldom crosses the floor, and a predicted branch keeps the compare off
        // the recursion's chain from one sample to the next.
        if (l < 0.00001f) [[unlikely]]
        {
            asm ("");
            l = 0.0f;
        }
        return l;
    }
};
} // namespace kq
