/*
 * Builds the processor's parameter layout. Two helpers wrap the framework's float and choice
 * parameters, and layout() adds twenty-two parameters in host order. Each parameter gets an ID, a
 * version hint, a range with step and skew, and a default from px04::defaults. Float parameters
 * also get the texts and readers from px04::text. The first thirteen carry version 2 and the nine
 * appended after them carry version 3, so the newer ones only ever follow the older ones.
 */
#include "processor/ParameterLayout.h"
#include "processor/ParameterText.h"
#include "processor/PluginProcessor.h"
#include "processor/SnappedBoolParameter.h"

#include <cmath>

namespace
{
using StringFromValue = std::function<juce::String (float)>;
using ValueFromString = std::function<float (const juce::String&)>;

// The host order and the IDs are part of the plug-in's interface: hosts store
// automation and state by them. Append, never reorder.
std::unique_ptr<juce::AudioParameterFloat> floatParameter (const char* id, const char* name, int version,
                                                           float minimum, float maximum, float step, float skew,
                                                           float defaultValue, const char* label,
                                                           StringFromValue toText, ValueFromString fromText)
{
    // The label is set from the unit string. The text function ignores the maximum-length
    // argument. toText is captured by copy because the lambda outlives this call, and fromText is
    // moved since it is used once.
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel (label)
                          // A host can leave a parameter holding NaN (the range clamp lets it
                          // through); the signal path and the saved state then use the default,
                          // so the text shows the default too.
                          .withStringFromValueFunction ([toText, defaultValue] (float v, int)
                                                        { return toText (std::isfinite (v) ? v : defaultValue); })
                          .withValueFromStringFunction (std::move (fromText));
    // A skew below 1 gives more of the normalised travel to low values: attack (0.5 to 50, skew
    // 0.35) at half travel is 0.5 + 49.5 × 0.5^(1/0.35) ≈ 7.33 ms. The step then snaps every
    // value, so input has 481 values from -24 to +24 dB.
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, version }, name,
                                                        juce::NormalisableRange<float> (minimum, maximum, step, skew),
                                                        defaultValue, attributes);
}

// Choice parameters take their texts from the choices array, so they need no text functions; the
// default is an index into that array.
std::unique_ptr<juce::AudioParameterChoice> choiceParameter (const char* id, const char* name, int version,
                                                             const juce::StringArray& choices, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, version }, name, choices, defaultIndex);
}
} // namespace

// The order of the arguments to add is the host order. Bypass is a plain bool parameter, which
// getBypassParameter hands to the host, while compress uses its own bool type.
juce::AudioProcessorValueTreeState::ParameterLayout PX04AudioProcessor::layout()
{
    namespace t = px04::text;
    namespace d = px04::defaults;

    juce::AudioProcessorValueTreeState::ParameterLayout l;
    // sidechain and upHpf start at 0, which hertzOrOff shows as "Off", and upRelease tops out at
    // 1000, which release shows as "Auto". upRatio, upFocus and upRelease have empty labels
    // because their texts already carry their units or words.
    l.add (floatParameter ("input", "Input", 2, -24.0f, 24.0f, 0.1f, 1.0f, d::input, "dB", t::signedDecibels, t::readPlainNumber),
           floatParameter ("threshold", "Threshold", 2, -30.0f, 0.0f, 0.1f, 1.0f, d::threshold, "dB", t::signedDecibels, t::readPlainNumber),
           floatParameter ("weight", "Weight", 2, 0.0f, 100.0f, 0.1f, 1.0f, d::weight, "%", t::percent, t::readPlainNumber),
           floatParameter ("output", "Output", 2, -24.0f, 24.0f, 0.1f, 1.0f, d::output, "dB", t::signedDecibels, t::readPlainNumber),
           floatParameter ("attack", "Attack", 2, 0.5f, 50.0f, 0.01f, 0.35f, d::attack, "ms", t::milliseconds, t::readPlainNumber),
           floatParameter ("release", "Release", 2, 40.0f, 1200.0f, 1.0f, 0.4f, d::release, "ms", t::milliseconds, t::readPlainNumber),
           choiceParameter ("ratio", "Ratio", 2, { "2:1", "4:1", "8:1", "20:1", "Slam" }, d::ratio),
           floatParameter ("mix", "Mix", 2, 0.0f, 100.0f, 0.1f, 1.0f, d::mix, "%", t::percent, t::readPlainNumber),
           floatParameter ("sidechain", "SC HPF", 2, 0.0f, 300.0f, 1.0f, 0.6f, d::sidechain, "Hz", t::hertzOrOff, t::readHertzOrOff),
           std::make_unique<px04::SnappedBoolParameter> (juce::ParameterID { "compress", 2 }, "Compressor", d::compress),
           choiceParameter ("colour", "Character", 2, { "Warm", "Neutral", "Bite" }, d::colour),
           choiceParameter ("gainMode", "Gain Mode", 2, { "Off", "Link", "Auto" }, d::gainMode),
           std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 2 }, "Bypass", d::bypass),
           choiceParameter ("mode", "Mode", 3, { "Top Down", "Bottom Up" }, d::mode),
           floatParameter ("upThreshold", "Up Threshold", 3, -60.0f, -6.0f, 0.1f, 1.0f, d::upThreshold, "dB", t::decibels, t::readPlainNumber),
           floatParameter ("upFloor", "Up Floor", 3, -72.0f, -20.0f, 0.1f, 1.0f, d::upFloor, "dB", t::decibels, t::readPlainNumber),
           floatParameter ("upRange", "Up Range", 3, 0.0f, 24.0f, 0.1f, 1.0f, d::upRange, "dB", t::decibels, t::readPlainNumber),
           floatParameter ("upRatio", "Up Ratio", 3, 1.2f, 4.0f, 0.01f, 0.6f, d::upRatio, "", t::ratio, t::readRatio),
           floatParameter ("upFocus", "Up Focus", 3, -100.0f, 100.0f, 1.0f, 1.0f, d::upFocus, "", t::focus, t::readFocus),
           floatParameter ("upRelease", "Up Release", 3, 20.0f, 1000.0f, 1.0f, 0.45f, d::upRelease, "", t::release, t::readRelease),
           floatParameter ("upHpf", "Up Det. HPF", 3, 0.0f, 300.0f, 1.0f, 0.6f, d::upHpf, "Hz", t::hertzOrOff, t::readHertzOrOff),
           floatParameter ("upMix", "Up Mix", 3, 0.0f, 100.0f, 0.1f, 1.0f, d::upMix, "%", t::percent, t::readPlainNumber));
    return l;
}
