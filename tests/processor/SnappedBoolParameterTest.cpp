/*
 * Checks px04::SnappedBoolParameter, a switch whose stored value snaps to exactly 0 or 1. Values
 * of 0.5 and above become 1, while lower values and NaN become 0. The same holds for the parameter
 * alone and for the raw value in the processor's tree that the signal path reads. The tests also
 * cover the Off/On texts, how typed text is parsed, default values, and that the parameter reports
 * itself as a discrete two-step boolean over 0..1.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "processor/SnappedBoolParameter.h"

#include <limits>

namespace
{
// NaN is sent as a value in several tables and always lands as 0, "Off".
const float notANumber = std::numeric_limits<float>::quiet_NaN();
}

TEST (SnappedBoolParameter, StoresOnlyZeroOrOne)
{
    const std::pair<float, float> cases[] = {
        { 0.0f, 0.0f }, { 0.49f, 0.0f }, { 0.5f, 1.0f }, { 0.7f, 1.0f }, { 1.0f, 1.0f },
        { -3.0f, 0.0f }, { 5.0f, 1.0f }, { notANumber, 0.0f },
    };
    px04::SnappedBoolParameter p ({ "compress", 2 }, "Compressor", true);
    // The default of true reads back as 1 before anything is set.
    EXPECT_EQ (p.getValue(), 1.0f);
    for (const auto& [sent, stored] : cases)
    {
        // 0.5 is the switch point, so 0.49 stores 0. Out-of-range values clamp to the nearer end:
        // -3 gives 0 and 5 gives 1.
        p.setValue (sent);
        EXPECT_EQ (p.getValue(), stored) << "sent " << sent;
    }
}

TEST (SnappedBoolParameter, TreeRawValueIsSnappedToo)
{
    // The host sets the normalised value; the signal path reads the tree's raw value.
    PX04AudioProcessor processor;
    auto* p = processor.parameterTree.getParameter ("compress");
    const std::pair<float, float> cases[] = { { 0.3f, 0.0f }, { 0.7f, 1.0f }, { 0.49f, 0.0f }, { notANumber, 0.0f }, { 0.5f, 1.0f } };
    for (const auto& [sent, raw] : cases)
    {
        // The raw value must snap as well, since the signal path reads it rather than the
        // normalised value.
        p->setValueNotifyingHost (sent);
        EXPECT_EQ (processor.rawCompress->load(), raw) << "sent " << sent;
    }
}

TEST (SnappedBoolParameter, Texts)
{
    px04::SnappedBoolParameter p ({ "compress", 2 }, "Compressor", true);
    // getText switches at the same 0.5 point as the stored value.
    const std::pair<float, const char*> shown[] = { { 0.0f, "Off" }, { 0.49f, "Off" }, { 0.5f, "On" }, { 1.0f, "On" }, { notANumber, "Off" } };
    for (const auto& [value, text] : shown)
        EXPECT_EQ (p.getText (value, 1), juce::String (text)) << "value " << value;

    // "on" matches in any case and with surrounding spaces. Otherwise a leading whole number above
    // zero means On, even "12abc" or twenty digits, so "0.9", negatives, "yes", "off", empty text
    // and "o n" all give 0.
    const std::pair<const char*, float> read[] = {
        { "On", 1.0f },  { " on ", 1.0f }, { "ON", 1.0f },  { "1", 1.0f },   { "7", 1.0f },
        { " +3", 1.0f }, { "12abc", 1.0f }, { "99999999999999999999", 1.0f },
        { "yes", 0.0f }, { "0", 0.0f },    { "0.9", 0.0f }, { "-1", 0.0f },  { "off", 0.0f },
        { "", 0.0f },    { "o n", 0.0f },  { "-99999999999999999999", 0.0f },
    };
    for (const auto& [text, value] : read)
        EXPECT_EQ (p.getValueForText (text), value) << "text \"" << text << "\"";

    // There are exactly two value strings, in the order Off then On.
    EXPECT_EQ (p.getAllValueStrings(), juce::StringArray ({ "Off", "On" }));
}

TEST (SnappedBoolParameter, DescribesItselfAsATwoStateSwitch)
{
    px04::SnappedBoolParameter on ({ "compress", 2 }, "Compressor", true);
    px04::SnappedBoolParameter off ({ "other", 1 }, "Other", false);
    EXPECT_EQ (on.getDefaultValue(), 1.0f);
    EXPECT_EQ (off.getDefaultValue(), 0.0f);
    // A default of false starts the stored value at 0.
    EXPECT_EQ (off.getValue(), 0.0f);
    EXPECT_EQ (on.getNumSteps(), 2);
    EXPECT_TRUE (on.isDiscrete());
    EXPECT_TRUE (on.isBoolean());
    EXPECT_EQ (on.getLabel(), juce::String());
    // The range is 0 to 1 with an interval of 1 and no skew, so no position lies between the two
    // states.
    const auto& range = on.getNormalisableRange();
    EXPECT_EQ (range.start, 0.0f);
    EXPECT_EQ (range.end, 1.0f);
    EXPECT_EQ (range.interval, 1.0f);
    EXPECT_EQ (range.skew, 1.0f);
}
