// The parameters as a DAW sees them through the built VST3 and LV2.
#include "BuiltPlugin.h"
#include "tests/support/CaseName.h"

#include <ostream>

#include <set>

using kqhost::Format;

namespace
{
struct Shown
{
    const char* id;
    const char* name;
    double defaultValue; // plain
    const char* vst3Text; // the plug-in's text for the default
};

const Shown shownParameters[] = {
    { "input", "Input", 0.0, "0.0 dB" },
    { "threshold", "Threshold", -3.0, "-3.0 dB" },
    { "weight", "Weight", 40.0, "40 %" },
    { "output", "Output", 0.0, "0.0 dB" },
    { "attack", "Attack", 25.0, "25 ms" },
    { "release", "Release", 160.0, "160 ms" },
    { "ratio", "Ratio", 0.0, "2:1" },
    { "mix", "Mix", 100.0, "100 %" },
    { "sidechain", "SC HPF", 80.0, "80 Hz" },
    { "compress", "Compressor", 1.0, "On" },
    { "colour", "Character", 1.0, "Neutral" },
    { "gainMode", "Gain Mode", 2.0, "Auto" },
    { "bypass", "Bypass", 0.0, nullptr }, // the framework's own text
    { "mode", "Mode", 0.0, "Top Down" },
    { "upThreshold", "Up Threshold", -26.0, "-26.0 dB" },
    { "upFloor", "Up Floor", -50.0, "-50.0 dB" },
    { "upRange", "Up Range", 8.0, "8.0 dB" },
    { "upRatio", "Up Ratio", 2.0, "1:2.0" },
    { "upFocus", "Up Focus", 30.0, "Sustain 30" },
    { "upRelease", "Up Release", 1000.0, "Auto" },
    { "upHpf", "Up Det. HPF", 90.0, "90 Hz" },
    { "upMix", "Up Mix", 100.0, "100 %" },
};

class HostParameters : public ::testing::TestWithParam<Format>
{
};

TEST_P (HostParameters, EveryParameterIsThereOnceUnderItsIdAndName)
{
    auto host = e2e::loadPrepared (GetParam());
    ASSERT_NE (host, nullptr);

    std::set<int> indices;
    int previous = -1;
    for (const auto& p : shownParameters)
    {
        SCOPED_TRACE (p.id);
        auto info = host->getParameter (p.id);
        ASSERT_TRUE (info.has_value());
        EXPECT_EQ (info->name, juce::String (p.name));
        indices.insert (info->index);
        // VST3 keeps the plug-in's order; LV2 lists the parameters in the TTL's order.
        if (GetParam() == Format::vst3)
        {
            EXPECT_GT (info->index, previous);
        }
        previous = info->index;
    }
    EXPECT_EQ (indices.size(), std::size (shownParameters));

    // The formats add parameters of their own: LV2 its enabled port, VST3 a program list when
    // there is more than one program.
    const int added = GetParam() == Format::lv2 ? 1 : (host->getNumPrograms() > 1 ? 1 : 0);
    EXPECT_EQ (host->getNumParameters(), (int) std::size (shownParameters) + added);
}

TEST_P (HostParameters, ShowsTheDefaultsAfterLoading)
{
    auto host = e2e::loadPrepared (GetParam());
    ASSERT_NE (host, nullptr);

    for (const auto& p : shownParameters)
    {
        SCOPED_TRACE (p.id);
        auto info = host->getParameter (p.id);
        ASSERT_TRUE (info.has_value());
        if (GetParam() == Format::vst3)
        {
            if (p.vst3Text != nullptr)
            {
                EXPECT_EQ (info->text, juce::String::fromUTF8 (p.vst3Text));
            }
        }
        else if (! info->discrete)
        {
            // LV2 hosts show plain numbers.
            EXPECT_NEAR (info->text.getDoubleValue(), p.defaultValue, 0.01) << info->text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostParameters, ::testing::Values (Format::vst3, Format::lv2), e2e::paramName);

// What a VST3 host shows after the user types a value into its parameter field: the plug-in reads
// the text and writes the text for the value it stored.
struct Typed
{
    const char* id;
    const char* typed;
    const char* shown;
};

const Typed typedIntoVst3[] = {
    { "input", "0.1", "+0.1 dB" },
    { "output", "-12.5 dB", "-12.5 dB" },
    { "upRange", "8", "8.0 dB" },
    { "upThreshold", "-30", "-30.0 dB" },
    { "weight", "41.5", "42 %" },
    { "attack", "9.96", "10.0 ms" },
    { "release", "1200", "1200 ms" },
    { "sidechain", " off ", "Off" },
    { "upHpf", "120", "120 Hz" },
    { "upRatio", "1:2.5", "1:2.5" },
    { "upRatio", "3:1", "1:1.2" },
    { "upFocus", "Attack 40", "Attack 40" },
    { "upFocus", "2", "Even" },
    { "upRelease", "AUTO", "Auto" },
    { "upRelease", "150", "150 ms" },
    { "upMix", "55", "55 %" },
    { "compress", "off", "Off" },
    { "compress", "7", "On" },
    { "colour", "Bite", "Bite" },
    { "gainMode", "Off", "Off" },
    { "ratio", "Slam", "Slam" },
    { "mode", "Bottom Up", "Bottom Up" },
};

std::ostream& operator<< (std::ostream& os, const Typed& c)
{
    return os << c.id << " typed \"" << c.typed << "\"";
}

class TypedIntoVst3 : public ::testing::TestWithParam<Typed>
{
};

TEST_P (TypedIntoVst3, ReadsTheTextAndShowsTheStoredValue)
{
    const auto& c = GetParam();
    auto host = e2e::loadPrepared (Format::vst3);
    ASSERT_NE (host, nullptr);

    juce::String error;
    ASSERT_TRUE (host->setParameter (c.id, c.typed, error)) << error;
    EXPECT_EQ (host->getParameter (c.id)->text, juce::String::fromUTF8 (c.shown));
}

INSTANTIATE_TEST_SUITE_P (Texts, TypedIntoVst3, ::testing::ValuesIn (typedIntoVst3),
                          [] (const auto& info) { return kqtest::caseName (::testing::PrintToString (info.param)); });

// LV2 hosts set and show plain values, spread linearly over each range whatever the plug-in's skew.
struct PlainValue
{
    const char* id;
    double value;
};

const PlainValue plainIntoLv2[] = {
    { "upThreshold", -30.0 },
    { "upRelease", 150.0 }, // skewed in the plug-in
    { "upRatio", 3.0 },     // skewed in the plug-in
    { "upHpf", 0.0 },
    { "upFocus", -40.0 },
    { "input", 6.5 },
};

std::ostream& operator<< (std::ostream& os, const PlainValue& c)
{
    return os << c.id << " = " << c.value;
}

class PlainIntoLv2 : public ::testing::TestWithParam<PlainValue>
{
};

TEST_P (PlainIntoLv2, ShowsThePlainValueThatWasSet)
{
    const auto& c = GetParam();
    auto host = e2e::loadPrepared (Format::lv2);
    ASSERT_NE (host, nullptr);

    juce::String error;
    ASSERT_TRUE (host->setParameter (c.id, juce::String (c.value), error)) << error;
    EXPECT_NEAR (host->getParameter (c.id)->text.getDoubleValue(), c.value, 0.01);
}

INSTANTIATE_TEST_SUITE_P (Values, PlainIntoLv2, ::testing::ValuesIn (plainIntoLv2),
                          [] (const auto& info) { return std::string (info.param.id); });
} // namespace
