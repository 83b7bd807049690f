/*
 * Checks the processor's parameter list against a fixed table, row by row in host order. Each row
 * fixes the ID, name, class, range, default, unit label and version hint, plus the flags and
 * category every parameter shares. kindOf maps each live parameter object to the Kind the table
 * names, so a parameter rebuilt as a different class fails even when its ranges match. A second
 * test reads each choice's names back through text conversion in both directions. A third confirms
 * that the processor's cached raw-value pointers and its bypass parameter are the ones the tree
 * owns.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "processor/SnappedBoolParameter.h"

namespace
{
// Which parameter class a row expects; frameworkBool covers whatever matches none of the three
// casts in kindOf.
enum class Kind { floating, choice, snappedBool, frameworkBool };

// One expected parameter, in plain units; defaultValue is compared after the normalised default is
// converted back to plain units.
struct Row
{
    const char* id;
    const char* name;
    Kind kind;
    // Compared directly with NormalisableRange start, end, interval and skew; choices span 0 to
    // count-1 with step 1, so ratio's five names give 0..4.
    float minimum, maximum, step, skew;
    float defaultValue;
    const char* label;
    // Expected getVersionHint: the first thirteen rows carry 2, and the Mode and Up rows carry 3.
    int version;
};

// Host order, IDs and ranges are what hosts store automation and state by.
const Row expectedRows[] = {
    { "input", "Input", Kind::floating, -24.0f, 24.0f, 0.1f, 1.0f, 0.0f, "dB", 2 },
    { "threshold", "Threshold", Kind::floating, -30.0f, 0.0f, 0.1f, 1.0f, -3.0f, "dB", 2 },
    { "weight", "Weight", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 40.0f, "%", 2 },
    { "output", "Output", Kind::floating, -24.0f, 24.0f, 0.1f, 1.0f, 0.0f, "dB", 2 },
    { "attack", "Attack", Kind::floating, 0.5f, 50.0f, 0.01f, 0.35f, 25.0f, "ms", 2 },
    { "release", "Release", Kind::floating, 40.0f, 1200.0f, 1.0f, 0.4f, 160.0f, "ms", 2 },
    { "ratio", "Ratio", Kind::choice, 0.0f, 4.0f, 1.0f, 1.0f, 0.0f, "", 2 },
    { "mix", "Mix", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, "%", 2 },
    { "sidechain", "SC HPF", Kind::floating, 0.0f, 300.0f, 1.0f, 0.6f, 80.0f, "Hz", 2 },
    { "compress", "Compressor", Kind::snappedBool, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, "", 2 },
    { "colour", "Character", Kind::choice, 0.0f, 2.0f, 1.0f, 1.0f, 1.0f, "", 2 },
    { "gainMode", "Gain Mode", Kind::choice, 0.0f, 2.0f, 1.0f, 1.0f, 2.0f, "", 2 },
    { "bypass", "Bypass", Kind::frameworkBool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", 2 },
    { "mode", "Mode", Kind::choice, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", 3 },
    { "upThreshold", "Up Threshold", Kind::floating, -60.0f, -6.0f, 0.1f, 1.0f, -26.0f, "dB", 3 },
    { "upFloor", "Up Floor", Kind::floating, -72.0f, -20.0f, 0.1f, 1.0f, -50.0f, "dB", 3 },
    { "upRange", "Up Range", Kind::floating, 0.0f, 24.0f, 0.1f, 1.0f, 8.0f, "dB", 3 },
    { "upRatio", "Up Ratio", Kind::floating, 1.2f, 4.0f, 0.01f, 0.6f, 2.0f, "", 3 },
    { "upFocus", "Up Focus", Kind::floating, -100.0f, 100.0f, 1.0f, 1.0f, 30.0f, "", 3 },
    { "upRelease", "Up Release", Kind::floating, 20.0f, 1000.0f, 1.0f, 0.45f, 1000.0f, "", 3 },
    { "upHpf", "Up Det. HPF", Kind::floating, 0.0f, 300.0f, 1.0f, 0.6f, 90.0f, "Hz", 3 },
    { "upMix", "Up Mix", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, "%", 3 },
};

// The casts run in this order, so a SnappedBoolParameter that also derived from
// AudioParameterFloat or AudioParameterChoice would report that kind instead and fail the compress
// row.
Kind kindOf (juce::AudioProcessorParameter* p)
{
    if (dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr)
        return Kind::floating;
    if (dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr)
        return Kind::choice;
    if (dynamic_cast<px04::SnappedBoolParameter*> (p) != nullptr)
        return Kind::snappedBool;
    // There is no AudioParameterBool check: any other class lands here.
    return Kind::frameworkBool;
}
} // namespace

TEST (ParameterLayout, MatchesTheHostTableInOrder)
{
    PX04AudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // Stopping on a size mismatch keeps expectedRows[i] in range in the loop below.
    ASSERT_EQ (parameters.size(), (int) std::size (expectedRows));

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& row = expectedRows[i];
        SCOPED_TRACE (row.id);
        // RangedAudioParameter supplies the ID and the NormalisableRange; a parameter outside that
        // base stops this row.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), juce::String (row.id));
        // A length of 100 leaves every expected name untruncated.
        EXPECT_EQ (p->getName (100), juce::String (row.name));
        EXPECT_EQ (kindOf (p), row.kind);
        const auto& range = p->getNormalisableRange();
        // These are exact float comparisons, so the table literals must equal the constructor's
        // values bit for bit.
        EXPECT_EQ (range.start, row.minimum);
        EXPECT_EQ (range.end, row.maximum);
        EXPECT_EQ (range.interval, row.step);
        EXPECT_EQ (range.skew, row.skew);
        EXPECT_FALSE (range.symmetricSkew);
        // The default is compared in plain units; for threshold, the normalised default must map
        // back to exactly -3.
        EXPECT_EQ (p->convertFrom0to1 (p->getDefaultValue()), row.defaultValue);
        EXPECT_EQ (p->getLabel(), juce::String (row.label));
        EXPECT_EQ (p->getVersionHint(), row.version);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_FALSE (p->isOrientationInverted());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
        // The tree starts at the defaults.
        EXPECT_FLOAT_EQ (processor.parameterTree.getRawParameterValue (row.id)->load(), row.defaultValue);
    }
}

TEST (ParameterLayout, ChoiceNamesAreTheirTexts)
{
    struct Case { const char* id; juce::StringArray names; };
    const Case cases[] = {
        { "ratio", { "2:1", "4:1", "8:1", "20:1", "Slam" } },
        { "colour", { "Warm", "Neutral", "Bite" } },
        { "gainMode", { "Off", "Link", "Auto" } },
        { "mode", { "Top Down", "Bottom Up" } },
    };
    PX04AudioProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* p = dynamic_cast<juce::AudioParameterChoice*> (processor.parameterTree.getParameter (c.id));
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->choices, c.names);
        // Calls go through the base-class interface, the one a host uses, rather than through the
        // choice class's own members.
        juce::AudioProcessorParameter& base = *p;
        for (int i = 0; i < c.names.size(); ++i)
        {
            // Index to normalised position: for ratio's 0..4 range, index 2 gives 0.5.
            const float normalised = p->convertTo0to1 ((float) i);
            EXPECT_EQ (base.getText (normalised, 0), c.names[i]);
            // Round trip: each name must parse back to its own index.
            EXPECT_EQ (p->convertFrom0to1 (base.getValueForText (c.names[i])), (float) i);
        }
    }
}

TEST (ParameterLayout, ProcessorCachesRawValuesAndBypass)
{
    PX04AudioProcessor processor;
    auto& tree = processor.parameterTree;
    // Fifteen cached pointers; each must be the very atomic the tree hands out for that ID, not a
    // copy of it.
    const std::pair<std::atomic<float>*, const char*> pointers[] = {
        { processor.rawInput, "input" },         { processor.rawOutput, "output" },
        { processor.rawColour, "colour" },       { processor.rawCompress, "compress" },
        { processor.rawGainMode, "gainMode" },   { processor.rawBypass, "bypass" },
        { processor.rawUpThreshold, "upThreshold" }, { processor.rawUpFloor, "upFloor" },
        { processor.rawUpRange, "upRange" },     { processor.rawUpRatio, "upRatio" },
        { processor.rawUpFocus, "upFocus" },     { processor.rawUpRelease, "upRelease" },
        { processor.rawUpHpf, "upHpf" },         { processor.rawUpMix, "upMix" },
        { processor.rawThreshold, "threshold" },
    };
    for (const auto& [pointer, id] : pointers)
    {
        SCOPED_TRACE (id);
        EXPECT_NE (pointer, nullptr);
        EXPECT_EQ (pointer, tree.getRawParameterValue (id));
    }
    // The member and getBypassParameter must both point at the tree's bypass parameter.
    EXPECT_EQ (processor.bypassParameter, tree.getParameter ("bypass"));
    EXPECT_EQ (processor.getBypassParameter(), tree.getParameter ("bypass"));
    // state.getType is the identifier the tree was constructed with.
    EXPECT_EQ (tree.state.getType().toString(), juce::String ("PX04"));
}
