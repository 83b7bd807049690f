/*
 * Pins down the px04::text conversions between parameter values and display text, then checks that
 * each processor parameter is wired to them. ToText and FromText pair a conversion function with
 * an input and its exact expected result, and plain loops run tables of these. Later tests build a
 * processor and go through each parameter's getText and getValueForText, where the framework adds
 * clamping to the range and snapping to the step on top of the text functions. The edge cases
 * covered are the typographic minus, numbers that overflow float or underflow double, and
 * parameters left holding NaN.
 */
#include <gtest/gtest.h>

#include "processor/ParameterText.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <limits>

namespace t = px04::text;

namespace
{
// One value-to-text case: convert is called on value and must give expected exactly.
struct ToText
{
    juce::String (*convert) (float);
    float value;
    const char* expected;
};

// One text-to-value case; TextToValue compares read's result with expected using ==.
struct FromText
{
    float (*read) (const juce::String&);
    const char* text;
    float expected;
};

// juce::String's const char* constructor is meant for ASCII text, so non-ASCII bytes go through
// fromUTF8.
juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }
} // namespace

TEST (ParameterText, ValueToText)
{
    // Worked cases: 0.25f gives +0.2 and 0.75f gives +0.8, each half going to the even digit.
    // Milliseconds keep one decimal below 10, so 9.96 shows as 10.0 ms while 10 shows as 10 ms.
    // Focus rounds first, so ±2.5 becomes ±2 and reads Even, while -2.6 becomes -3 and reads
    // Attack 3. Release reads Auto from 999.5 upward.
    const ToText cases[] = {
        // One decimal: nearest decimal of the exact float, ties to even, "-0.0" kept.
        { t::signedDecibels, 0.0f, "0.0 dB" },
        { t::signedDecibels, 0.1f, "+0.1 dB" },
        { t::signedDecibels, -0.1f, "-0.1 dB" },
        { t::signedDecibels, 3.5f, "+3.5 dB" },
        { t::signedDecibels, -24.0f, "-24.0 dB" },
        { t::signedDecibels, 7.46f, "+7.5 dB" },
        { t::signedDecibels, -0.04f, "-0.0 dB" },
        { t::signedDecibels, 0.04f, "+0.0 dB" },
        { t::signedDecibels, 0.25f, "+0.2 dB" },
        { t::signedDecibels, 0.75f, "+0.8 dB" },
        { t::decibels, 8.0f, "8.0 dB" },
        { t::decibels, -26.0f, "-26.0 dB" },
        { t::decibels, 23.96f, "24.0 dB" },
        // Whole numbers: halves to even.
        { t::percent, 40.0f, "40 %" },
        { t::percent, 40.5f, "40 %" },
        { t::percent, 41.5f, "42 %" },
        { t::percent, 40.51f, "41 %" },
        { t::percent, -2.5f, "-2 %" },
        { t::percent, -0.4f, "0 %" },
        { t::milliseconds, 0.5f, "0.5 ms" },
        { t::milliseconds, 9.9f, "9.9 ms" },
        { t::milliseconds, 9.96f, "10.0 ms" },
        { t::milliseconds, 10.0f, "10 ms" },
        { t::milliseconds, 25.0f, "25 ms" },
        { t::milliseconds, 1200.0f, "1200 ms" },
        { t::hertzOrOff, 0.0f, "Off" },
        { t::hertzOrOff, 0.9f, "Off" },
        { t::hertzOrOff, 1.0f, "1 Hz" },
        { t::hertzOrOff, 80.0f, "80 Hz" },
        { t::hertzOrOff, 300.0f, "300 Hz" },
        { t::ratio, 2.0f, "1:2.0" },
        { t::ratio, 1.5f, "1:1.5" },
        { t::ratio, 1.2f, "1:1.2" },
        { t::focus, 0.0f, "Even" },
        { t::focus, 2.5f, "Even" },
        { t::focus, -2.5f, "Even" },
        { t::focus, 3.5f, "Sustain 4" },
        { t::focus, 30.0f, "Sustain 30" },
        { t::focus, -2.6f, "Attack 3" },
        { t::focus, -50.0f, "Attack 50" },
        { t::focus, -100.0f, "Attack 100" },
        { t::release, 999.5f, "Auto" },
        { t::release, 1000.0f, "Auto" },
        { t::release, 999.4f, "999 ms" },
        { t::release, 150.0f, "150 ms" },
        { t::release, 20.0f, "20 ms" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.convert (c.value), juce::String (c.expected)) << "value " << c.value;
}

TEST (ParameterText, TextToValue)
{
    // Worked reads: readPlainNumber drops letters before parsing, so 1e3 gives 13, 1.2.3 stops at
    // 1.2, and a lone or doubled minus gives 0. readRatio takes what follows the last colon
    // without its sign, so 3:1 gives 1 and 1:-2 gives 2. readFocus treats any text that starts
    // with even, once trimmed and in any case, as 0, and makes an attack prefix negative, yet
    // reads a bare -40 as 40. readRelease accepts only the whole word auto, so automatic gives 0.
    const FromText cases[] = {
        { t::readPlainNumber, "-12.5 dB", -12.5f },
        { t::readPlainNumber, "+3", 3.0f },
        { t::readPlainNumber, "40 %", 40.0f },
        { t::readPlainNumber, "  7.25ms", 7.25f },
        { t::readPlainNumber, ".5", 0.5f },
        { t::readPlainNumber, "5.", 5.0f },
        { t::readPlainNumber, "1.2.3", 1.2f },
        { t::readPlainNumber, "-", 0.0f },
        { t::readPlainNumber, "--3", 0.0f },
        { t::readPlainNumber, "", 0.0f },
        { t::readPlainNumber, "dB", 0.0f },
        { t::readPlainNumber, "1e3", 13.0f }, // letters are dropped before reading
        { t::readHertzOrOff, " OFF ", 0.0f },
        { t::readHertzOrOff, "off", 0.0f },
        { t::readHertzOrOff, "Off Hz", 0.0f },
        { t::readHertzOrOff, "120 Hz", 120.0f },
        { t::readRatio, "1:2.5", 2.5f },
        { t::readRatio, "3", 3.0f },
        { t::readRatio, "3:1", 1.0f },
        { t::readRatio, "1:-2", 2.0f },
        { t::readRatio, "1:2:3.5", 3.5f },
        { t::readRatio, "ratio", 0.0f },
        { t::readFocus, "Even", 0.0f },
        { t::readFocus, "evenly", 0.0f },
        { t::readFocus, "  EVEN 40", 0.0f },
        { t::readFocus, "att 12", -12.0f },
        { t::readFocus, "Attack 40", -40.0f },
        { t::readFocus, " ATTACK -7", -7.0f },
        { t::readFocus, "Sustain 25", 25.0f },
        { t::readFocus, "-40", 40.0f },
        { t::readFocus, "12.5", 12.5f },
        { t::readRelease, "AUTO", 1000.0f },
        { t::readRelease, " auto ", 1000.0f },
        { t::readRelease, "150 ms", 150.0f },
        { t::readRelease, "automatic", 0.0f },
    };
    // Each expected value is exactly what the parse yields, since the comparison is ==.
    for (const auto& c : cases)
        EXPECT_EQ (c.read (c.text), c.expected) << "text \"" << c.text << "\"";
}

TEST (ParameterText, TypographicMinusLosesItsSign)
{
    // The panel draws U+2212; typed back it is not a sign.
    EXPECT_EQ (t::readPlainNumber (utf8 ("\xe2\x88\x92" "12 dB")), 12.0f);
    // readFocus likewise reads the minus-prefixed 40 as positive 40, the same result as a plain
    // -40.
    EXPECT_EQ (t::readFocus (utf8 ("\xe2\x88\x92" "40")), 40.0f);
}

TEST (ParameterText, HugeAndNonFiniteValuesStillGiveText)
{
    // A 1 followed by 60 zeros is 10^60, above float's largest finite value (about 3.4e38), so the
    // read gives infinity rather than a clamped maximum.
    EXPECT_EQ (t::readPlainNumber ("1" + juce::String::repeatedString ("0", 60)), std::numeric_limits<float>::infinity());
    // NaN must still produce some text; its content is not pinned for percent.
    EXPECT_FALSE (t::percent (std::numeric_limits<float>::quiet_NaN()).isEmpty());
    // focus maps NaN to Even, the same text it shows for 0.
    EXPECT_EQ (t::focus (std::numeric_limits<float>::quiet_NaN()), juce::String ("Even"));
    // 3e9 is larger than a 32-bit int can hold and is still printed as full digits, not in
    // exponent form.
    EXPECT_EQ (t::percent (3.0e9f), juce::String ("3000000000 %"));
}

// Each parameter is wired to its conversions, and the framework then clamps and snaps.
TEST (ParameterText, ParametersUseTheirConversions)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    // getText takes the 0..1 position, so each plain value is normalised first.
    const Case shown[] = {
        { "input", 3.5f, "+3.5 dB" },      { "threshold", -3.0f, "-3.0 dB" },   { "weight", 40.0f, "40 %" },
        { "output", -24.0f, "-24.0 dB" },  { "attack", 25.0f, "25 ms" },        { "release", 160.0f, "160 ms" },
        { "mix", 100.0f, "100 %" },        { "sidechain", 0.0f, "Off" },        { "upThreshold", -26.0f, "-26.0 dB" },
        { "upFloor", -50.0f, "-50.0 dB" }, { "upRange", 8.0f, "8.0 dB" },       { "upRatio", 2.0f, "1:2.0" },
        { "upFocus", 30.0f, "Sustain 30" }, { "upRelease", 1000.0f, "Auto" },   { "upHpf", 90.0f, "90 Hz" },
        { "upMix", 50.0f, "50 %" },
    };
    // Text to value after the framework clamps and snaps. 3:1 reads 1 and clamps to upRatio's 1.2,
    // and 1:9 clamps to 4. Attack 150 gives -150 and clamps to -100, and +30 clamps to input's 24.
    // 0 ms clamps to attack's 0.5, and 12.34 % snaps to upMix's 0.1 step as 12.3.
    const Case read[] = {
        { "upRatio", 1.2f, "3:1" },       { "upRatio", 4.0f, "1:9" },        { "upRelease", 1000.0f, "Auto" },
        { "upFocus", -100.0f, "Attack 150" }, { "upFocus", 0.0f, "even" },   { "upHpf", 0.0f, " OFF " },
        { "sidechain", 120.0f, "120 Hz" }, { "input", -12.5f, "-12.5 dB" },  { "input", 24.0f, "+30" },
        { "attack", 0.5f, "0 ms" },       { "upMix", 12.3f, "12.34 %" },
    };
    PX04AudioProcessor processor;
    for (const auto& c : shown)
    {
        auto* p = processor.parameterTree.getParameter (c.id);
        EXPECT_EQ (p->getText (p->convertTo0to1 (c.value), 0), juce::String (c.text)) << c.id;
    }
    for (const auto& c : read)
    {
        auto* p = processor.parameterTree.getParameter (c.id);
        // The tolerance absorbs the float error of going to 0..1 and back; 12.3 cannot be held
        // exactly.
        EXPECT_NEAR (p->convertFrom0to1 (p->getValueForText (c.text)), c.value, 1.0e-4f) << c.id << " \"" << c.text << "\"";
    }
}

// A typed number too small for a double is 0, never the end of the range, in every
// field: the host's text entry and the knob boxes both read through these.
TEST (ParameterText, UnderflowingNumbersReadAsZero)
{
    // 0. followed by 330 zeros and a 1 is 1e-331, below the smallest positive double (about
    // 4.9e-324), so parsing underflows.
    const auto tiny = "0." + juce::String::repeatedString ("0", 330) + "1";
    struct Case
    {
        juce::String text, same;
    };
    // Each underflowing text is paired with the same text written with a plain 0, and the two must
    // read the same for every parameter.
    const Case cases[] = {
        { tiny, "0" },
        { "-" + tiny + " dB", "-0 dB" },
        { "." + juce::String::repeatedString ("0", 400) + "1 %", "0 %" },
        { "1:" + tiny, "1:0" },
        { "Attack " + tiny, "Attack 0" },
        { "Sustain " + tiny, "Sustain 0" },
    };

    PX04AudioProcessor processor;
    // Runs over every parameter, choices and switches included, whatever reader each one uses.
    for (auto* param : processor.getParameters())
        for (const auto& c : cases)
            EXPECT_EQ (param->getValueForText (c.text), param->getValueForText (c.same))
                << param->getName (64) << ": \"" << c.same << "\" with a tiny number";
}

// A host can leave a parameter holding NaN. The signal path then runs it at its
// default and a save writes the default, so the text shows the default as well.
TEST (ParameterText, NaNShowsTheDefaultsText)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    PX04AudioProcessor processor;
    int floats = 0;
    for (auto* param : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::AudioParameterFloat*> (param);
        if (ranged == nullptr)
            continue; // choices and switches keep the framework's texts
        ++floats;
        // The expected text is taken from the default before NaN is stored.
        const auto expected = param->getText (param->getDefaultValue(), 0);
        // The NaN passes through to the stored value, as the assert below confirms.
        param->setValueNotifyingHost (nan);
        ASSERT_TRUE (std::isnan (ranged->get())) << param->getName (64);
        EXPECT_EQ (param->getCurrentValueAsText(), expected) << param->getName (64);
        // getText given NaN directly must also fall back to the default's text.
        EXPECT_EQ (param->getText (nan, 0), expected) << param->getName (64);
    }
    // Sixteen is the count of floating rows in the layout table: eight of version 2 and eight of
    // version 3.
    EXPECT_EQ (floats, 16);
}
