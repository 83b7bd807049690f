#pragma once

#include <cmath>

// Plain C++: the engine's tests, which link no framework, use it too.
namespace kqtest
{
// Sample `index` of a sine of `frequency` Hz at `rate` samples a second,
// starting at phase 0, with its peaks at `amplitude`.
inline float sineSample (double frequency, double rate, int index, double amplitude)
{
    return (float) (amplitude * std::sin (6.283185307179586 * frequency * index / rate));
}
} // namespace kqtest
