#include "processor/PluginProcessor.h"

// The host's programs: "Default" and the eight Bottom Up presets. Program p is
// preset row p - 1; "Default" is row -1.

int PX04AudioProcessor::getNumPrograms()
{
    return (int) upPresets.size() + 1;
}

int PX04AudioProcessor::getCurrentProgram()
{
    return upPreset.load() + 1;
}

void PX04AudioProcessor::setCurrentProgram (int index)
{
    // Choosing the program that is already current must not wipe edits made since.
    if (index >= 0 && index < getNumPrograms() && index != getCurrentProgram())
        applyUpPreset (index - 1);
}

const juce::String PX04AudioProcessor::getProgramName (int index)
{
    if (index <= 0)
        return "Default";

    if (index <= (int) upPresets.size())
        return upPresets[(size_t) index - 1].name;

    return {};
}

void PX04AudioProcessor::changeProgramName (int, const juce::String&)
{
}

void PX04AudioProcessor::applyUpPreset (int index)
{
    // Callers pass -1..7; anything else is held to that range rather than read
    // past the table.
    index = juce::jlimit (-1, (int) upPresets.size() - 1, index);

    // Stored first, so whoever reacts to the parameter changes sees the new name.
    upPreset.exchange (index);

    const UpPreset* row = index >= 0 ? &upPresets[(size_t) index] : nullptr;

    const std::pair<const char*, float> targets[] = {
        { "upRange",   row != nullptr ? row->upRange : 0.0f },
        { "upRatio",   row != nullptr ? row->upRatio : 0.0f },
        { "upFocus",   row != nullptr ? row->upFocus : 0.0f },
        { "upRelease", row != nullptr ? row->upRelease : 0.0f },
        { "upHpf",     row != nullptr ? row->upHpf : 0.0f },
        { "upMix",     row != nullptr ? row->upMix : 0.0f },
        { "colour",    row != nullptr ? (float) row->colour : 0.0f },
    };

    for (const auto& [id, value] : targets)
    {
        auto* param = parameterTree.getParameter (id);

        if (param == nullptr)
            continue;

        param->beginChangeGesture();
        param->setValueNotifyingHost (row != nullptr ? param->convertTo0to1 (value) : param->getDefaultValue());
        param->endChangeGesture();
    }
}
