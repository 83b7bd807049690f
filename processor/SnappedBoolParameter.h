#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace px04
{
// A two-state parameter whose stored value is exactly 0 or 1 whatever normalised
// value a host sends, so the signal path can compare it with 0.5 without surprises.
class SnappedBoolParameter : public juce::RangedAudioParameter
{
public:
    SnappedBoolParameter (const juce::ParameterID& parameterID, const juce::String& parameterName, bool defaultOn);
    ~SnappedBoolParameter() override;

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    juce::StringArray getAllValueStrings() const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override;

private:
    float defaultValue;
    std::atomic<float> value;
    juce::NormalisableRange<float> range { 0.0f, 1.0f, 1.0f, 1.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SnappedBoolParameter)
};
} // namespace px04
