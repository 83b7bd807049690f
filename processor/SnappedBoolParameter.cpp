/*
 * Keeps a two-state host parameter whose stored value is snapped to exactly 0 or 1. setValue and
 * getValue share one atomic, so every reader sees only those two values. getText and
 * getValueForText turn values into "On"/"Off" and back, reading a leading integer when the text is
 * not "on".
 */
#include "processor/SnappedBoolParameter.h"

namespace px04
{
namespace
{
    // NaN compares false, so it lands on "off".
    bool isOn (float normalised) { return normalised >= 0.5f; }

    // Leading white space, an optional sign, then digits up to the first other
    // character; saturates instead of overflowing on long digit runs.
    long long leadingInteger (const juce::String& text)
    {
        auto p = text.getCharPointer();
        while (juce::CharacterFunctions::isWhitespace (*p))
            ++p;
        bool negative = false;
        if (*p == '+' || *p == '-')
        {
            negative = (*p == '-');
            ++p;
        }
        long long v = 0;
        // Once v reaches 10^12, further digits are consumed but ignored, so a long run like
        // "99999999999999999999" stays positive instead of overflowing.
        for (; *p >= '0' && *p <= '9'; ++p)
            if (v < 1000000000000LL)
                v = v * 10 + (long long) (*p - '0');
        return negative ? -v : v;
    }
} // namespace

// value starts at the default, so getValue and getDefaultValue agree until a host sets it.
SnappedBoolParameter::SnappedBoolParameter (const juce::ParameterID& parameterID, const juce::String& parameterName, bool defaultOn)
    : juce::RangedAudioParameter (parameterID, parameterName),
      defaultValue (defaultOn ? 1.0f : 0.0f),
      value (defaultValue)
{
}

SnappedBoolParameter::~SnappedBoolParameter() = default;

float SnappedBoolParameter::getValue() const { return value.load(); }

// For example, 0.5 stores 1, while 0.49 and NaN store 0.
void SnappedBoolParameter::setValue (float newValue) { value.exchange (isOn (newValue) ? 1.0f : 0.0f); }

float SnappedBoolParameter::getDefaultValue() const { return defaultValue; }

int SnappedBoolParameter::getNumSteps() const { return 2; }

bool SnappedBoolParameter::isDiscrete() const { return true; }

bool SnappedBoolParameter::isBoolean() const { return true; }

juce::String SnappedBoolParameter::getText (float normalisedValue, int) const
{
    return isOn (normalisedValue) ? "On" : "Off";
}

float SnappedBoolParameter::getValueForText (const juce::String& text) const
{
    if (text.trim().equalsIgnoreCase ("on"))
        return 1.0f;
    // "0", "-3", "off" and "yes" give 0; "2 dB" gives 1.
    return leadingInteger (text) > 0 ? 1.0f : 0.0f;
}

juce::StringArray SnappedBoolParameter::getAllValueStrings() const { return { "Off", "On" }; }

const juce::NormalisableRange<float>& SnappedBoolParameter::getNormalisableRange() const { return range; }
} // namespace px04
