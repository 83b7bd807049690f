/*
 * Lets googletest print a SampleResult by its enumerator name in failure messages; it sits in the
 * type's own namespace so that argument-dependent lookup finds it.
 */
#pragma once

#include <ostream>

#include "platform/ThreadSampler.h"

// Sample results by name in test failures.
namespace zorvos
{
inline void PrintTo (SampleResult result, std::ostream* os)
{
    // A value outside the listed cases leaves the switch and prints as its number.
    switch (result)
    {
        case SampleResult::captured:        *os << "captured"; return;
        case SampleResult::notSampled:      *os << "notSampled"; return;
        case SampleResult::gone:            *os << "gone"; return;
        case SampleResult::noAnswer:        *os << "noAnswer"; return;
        case SampleResult::handlerReplaced: *os << "handlerReplaced"; return;
        case SampleResult::unavailable:     *os << "unavailable"; return;
    }

    *os << "SampleResult " << (int) result;
}
}
