#pragma once

#include <juce_core/juce_core.h>

namespace px04ui
{
// The longest paint of the panel and of the history display, in milliseconds, since the
// editor timer last read and reset them. Message thread only.
extern double traceContentMs;
extern double traceDisplayMs;

// Times the paint it is created in and raises its target to that time.
class TracePaint
{
public:
    explicit TracePaint (double& targetMs) noexcept : target (targetMs), start (juce::Time::getHighResolutionTicks()) {}

    ~TracePaint()
    {
        const auto ms = (double) (juce::Time::getHighResolutionTicks() - start) * 1000.0
                        / (double) juce::Time::getHighResolutionTicksPerSecond();
        target = juce::jmax (ms, target);
    }

private:
    double& target;
    const juce::int64 start;

    JUCE_DECLARE_NON_COPYABLE (TracePaint)
};
}
