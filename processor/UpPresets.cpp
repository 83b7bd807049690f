#include "processor/PluginProcessor.h"

// The host's programs: "Default" and the eight Bottom Up presets. Program p is
// preset row p - 1; "Default" is row -1.

const std::array<PX04AudioProcessor::UpPreset, 8> PX04AudioProcessor::upPresets { {
    //  name                 range ratio  focus   release upHpf  upMix  colour
    { "Snare Body",          9.0f, 2.0f,  60.0f,  1000.0f, 120.0f, 100.0f, 0 },
    { "Toms",               10.0f, 2.0f,  70.0f,  1000.0f,  70.0f, 100.0f, 0 },
    { "Ghost Notes",         8.0f, 2.5f, -60.0f,   150.0f, 120.0f, 100.0f, 2 },
    { "Clean Guitar",        8.0f, 2.0f,  40.0f,  1000.0f,  90.0f, 100.0f, 1 },
    { "Vocal",               6.0f, 1.6f,   0.0f,  1000.0f, 100.0f, 100.0f, 1 },
    { "Brass & Strings",     6.0f, 1.8f,  20.0f,  1000.0f,  80.0f, 100.0f, 1 },
    { "Bass",                8.0f, 2.0f,  50.0f,  1000.0f,   0.0f, 100.0f, 0 },
    { "Drum Bus Parallel",  10.0f, 3.0f,  40.0f,  1000.0f, 100.0f,  45.0f, 0 },
} };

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
