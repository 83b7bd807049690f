#pragma once

#include "processor/ParamUndo.h"

namespace kqtest
{
// The parameters the undo recorder watches, for tests.
struct ParamUndoProbe
{
    static const std::vector<juce::AudioProcessorParameter*>& params (const zorv::ParamUndo& undo) { return undo.params; }
};
} // namespace kqtest
