#include "processor/engine/Engine.h"

#include <algorithm>
#include <cmath>

namespace kq
{
void Engine::prepare (double sampleRate, const Params&)
{
    rate = sampleRate;
    lookahead = std::max (1L, std::lround (rate * 0.0015));
    learnBins.fill (0);
}

void Engine::beginBlock (const Params&) {}

float Engine::processRun (float*, float*, int, std::uint32_t) { return 0.0f; }
} // namespace kq
