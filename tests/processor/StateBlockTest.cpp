#include <gtest/gtest.h>

#include "processor/ParamUndo.h"
#include "processor/PluginProcessor.h"
#include "processor/StateBlock.h"
#include "tests/support/CaseName.h"
#include "tests/support/SourceTree.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace
{

const char* const hostOrder[] = { "input", "threshold", "weight", "output", "attack", "release", "ratio",
                                  "mix", "sidechain", "compress", "colour", "gainMode", "bypass", "mode",
                                  "upThreshold", "upFloor", "upRange", "upRatio", "upFocus", "upRelease",
                                  "upHpf", "upMix" };

std::string fixture (const std::string& name)
{
    const juce::File file (kqtest::sourceFile ("tests/processor/fixtures/" + name).string());
    EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

// The block layout written out by hand: magic, little-endian length, text, 0.
std::vector<char> wrap (const std::string& text, std::optional<std::uint32_t> lengthField = {})
{
    const std::uint32_t n = lengthField.value_or ((std::uint32_t) text.size());
    std::string block ("\x56\x43\x32\x21", 4);
    for (int shift = 0; shift < 32; shift += 8)
        block += (char) ((n >> shift) & 0xff);
    block += text;
    block += '\0';
    return std::vector<char> (block.begin(), block.end());
}

// A fixture ending in ".bin" is a whole block as a host handed it over; the others
// are the XML text alone.
std::vector<char> fixtureBlock (const std::string& name)
{
    const auto bytes = fixture (name);
    if (name.size() > 4 && name.compare (name.size() - 4, 4, ".bin") == 0)
        return std::vector<char> (bytes.begin(), bytes.end());
    return wrap (bytes);
}

void load (PX04AudioProcessor& p, const std::vector<char>& block)
{
    p.setStateInformation (block.data(), (int) block.size());
}

float raw (PX04AudioProcessor& p, const char* id)
{
    return p.parameterTree.getRawParameterValue (id)->load();
}

void setRaw (PX04AudioProcessor& p, const char* id, float value)
{
    auto* param = p.parameterTree.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

juce::MemoryBlock save (PX04AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

std::string textOf (const juce::MemoryBlock& block)
{
    return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
}

std::unique_ptr<juce::XmlElement> savedXml (PX04AudioProcessor& p)
{
    return juce::parseXML (juce::String::fromUTF8 (textOf (save (p)).c_str()));
}

std::vector<std::string> attributeNames (const juce::XmlElement& e)
{
    std::vector<std::string> names;
    for (int i = 0; i < e.getNumAttributes(); ++i)
        names.push_back (e.getAttributeName (i).toStdString());
    return names;
}

void runPosted()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

// Moves one parameter in one gesture and lets the undo recorder take it as a step.
void makeUndoStep (PX04AudioProcessor& p)
{
    auto* upRange = p.parameterTree.getParameter ("upRange");
    upRange->beginChangeGesture();
    upRange->setValueNotifyingHost (0.9f);
    upRange->endChangeGesture();
    runPosted();
}

} // namespace

TEST (StateBlock, FreshInstanceWritesTheExactLayout)
{
    PX04AudioProcessor p;
    juce::MemoryBlock block;
    block.setSize (5000, true); // the save replaces, never appends
    p.getStateInformation (block);

    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    const std::uint32_t n = (std::uint32_t) bytes[4] | ((std::uint32_t) bytes[5] << 8) | ((std::uint32_t) bytes[6] << 16)
                            | ((std::uint32_t) bytes[7] << 24);
    EXPECT_EQ (n, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = textOf (block);
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PX04 stateVersion=\"4\" uiWidth=\"0\" "
                           "uiDesign=\"760\" program=\"0\" upPreset=\"-1\">", 0), 0u) << text;
    EXPECT_EQ (text.find_first_of ("\r\n"), std::string::npos);
    EXPECT_EQ (text.find ('\0'), std::string::npos);
    EXPECT_EQ (text.substr (text.size() - 7), "</PX04>");

    auto xml = juce::parseXML (juce::String::fromUTF8 (text.c_str()));
    ASSERT_NE (xml, nullptr);
    std::map<std::string, float> values;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (attributeNames (*child), (std::vector<std::string> { "id", "value" }));
        values[child->getStringAttribute ("id").toStdString()] = (float) child->getDoubleAttribute ("value");
    }
    ASSERT_EQ (values.size(), 22u);
    for (auto* id : hostOrder)
        EXPECT_FLOAT_EQ (values[id], raw (p, id)) << id;
}

TEST (StateBlock, SaveAndLoadIntoAFreshInstanceRestoresEverything)
{
    PX04AudioProcessor a;
    float v = 0.13f;
    for (auto* id : hostOrder)
    {
        auto* param = a.parameterTree.getParameter (id);
        param->setValueNotifyingHost (v);
        v = std::fmod (v + 0.29f, 1.0f);
    }
    a.uiWidth = 1234;
    a.program = 6;
    a.upPreset = 5;
    const auto first = save (a);

    PX04AudioProcessor b;
    b.setStateInformation (first.getData(), (int) first.getSize());
    for (auto* id : hostOrder)
        EXPECT_FLOAT_EQ (raw (b, id), raw (a, id)) << id;
    EXPECT_EQ (b.uiWidth.load(), 1234);
    EXPECT_EQ (b.program.load(), 6);
    EXPECT_EQ (b.upPreset.load(), 5);
    EXPECT_EQ (b.getCurrentProgram(), 6);

    EXPECT_EQ (save (b), first); // byte for byte
}

// What each hand-written state restores. A parameter without a PARAM child takes
// its default; "keeps" marks integers that a refused block leaves as they were.
TEST (StateBlock, HandWrittenStatesRestoreAsDocumented)
{
    struct Case
    {
        const char* file;
        int uiWidth, program, upPreset;
        std::map<std::string, float> params;
    };
    constexpr int keeps = 7777; // marker: the integer must not change

    const Case cases[] = {
        { "v4-full.xml", 1140, 5, 4,
          { { "input", 3.5f }, { "threshold", -12.5f }, { "weight", 55 }, { "output", -6 }, { "attack", 12 },
            { "release", 300 }, { "ratio", 2 }, { "mix", 80 }, { "sidechain", 120 }, { "compress", 0 },
            { "colour", 2 }, { "gainMode", 1 }, { "bypass", 1 }, { "mode", 1 }, { "upThreshold", -33 },
            { "upFloor", -60 }, { "upRange", 6 }, { "upRatio", 1.6f }, { "upFocus", 0 }, { "upRelease", 250 },
            { "upHpf", 100 }, { "upMix", 75 } } },
        { "v3-threshold-low.xml", 0, 0, -1, { { "threshold", -30 }, { "upRange", 12 } } },
        { "v3-threshold-high.xml", 0, 0, -1, { { "threshold", 0 }, { "upRange", 12 } } },
        { "v3-threshold-absent.xml", 0, 0, -1, { { "threshold", -20 }, { "upRange", 12 } } },
        { "v3-threshold-nan.xml", 0, 0, -1, { { "threshold", -20 }, { "upRange", 12 } } },
        { "no-version.xml", 900, 0, -1, { { "threshold", -14 }, { "upRange", 12 } } },
        { "ui-width-design-380.xml", 1140, 0, -1, {} },
        { "ui-width-design-0.xml", 760000, 0, -1, {} },
        { "ui-width-negative.xml", 0, 0, -1, {} },
        { "ui-width-half.xml", 0, 0, -1, {} },  // 0.5 rounds to even: unset
        { "ui-width-overflow.xml", 2147483647, 0, -1, {} },
        // The preset is not applied: its parameters take the defaults that a state
        // without PARAM children gives, not the row's values.
        { "program-high.xml", 0, 8, 7, { { "upRange", 8 }, { "upMix", 100 }, { "colour", 1 } } },
        { "program-low.xml", 0, 0, -1, { { "upRange", 8 }, { "colour", 1 } } },
        { "unknown-attribute.xml", 760, 1, 0, {} },
        { "lower-case-root.xml", 0, 2, -1, { { "upRange", 15 } } },
        { "foreign-root.xml", keeps, keeps % 9, 3, { { "upRange", 11 } } },
        { "non-finite.xml", 0, 0, -1,
          { { "threshold", -3 }, { "upRange", 8 }, { "upRatio", 2 }, { "upFocus", 30 }, { "colour", 1 },
            { "upMix", 100 }, { "upHpf", 150 }, { "upFloor", -50 } } },
        // Found by fuzzing: an exponent too long for the framework's reader, in a
        // child that names no parameter, in a block whose length field overshoots.
        { "exponent-overflow.bin", 0, 0, -1, { { "threshold", -14 }, { "upRange", 8 }, { "upHpf", 90 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        PX04AudioProcessor p;
        setRaw (p, "upRange", 11);
        setRaw (p, "colour", 0);
        setRaw (p, "threshold", -7);
        p.uiWidth = keeps;
        p.program = keeps % 9;
        p.upPreset = 3;

        load (p, fixtureBlock (c.file));

        EXPECT_EQ (p.uiWidth.load(), c.uiWidth);
        EXPECT_EQ (p.program.load(), c.program);
        EXPECT_EQ (p.upPreset.load(), c.upPreset);
        for (const auto& [id, value] : c.params)
            EXPECT_FLOAT_EQ (raw (p, id.c_str()), value) << id;
        for (auto* id : hostOrder)
            EXPECT_TRUE (std::isfinite (raw (p, id))) << id;
    }
}

// What the save after a load writes: the root is always "PX04", the five integers
// come last in their order, unknown root attributes survive ahead of them, and the
// attributes that only loading reads are gone.
TEST (StateBlock, NextSaveAfterALoad)
{
    struct Case
    {
        const char* file;
        std::vector<std::string> rootAttributes;
        std::map<std::string, std::string> values;
    };

    const std::vector<std::string> five { "stateVersion", "uiWidth", "uiDesign", "program", "upPreset" };
    auto withFront = [&] (std::vector<std::string> front)
    {
        front.insert (front.end(), five.begin(), five.end());
        return front;
    };

    const Case cases[] = {
        { "unknown-attribute.xml", withFront ({ "origin" }),
          { { "origin", "hand" }, { "uiWidth", "760" }, { "program", "1" }, { "upPreset", "0" } } },
        { "v3-threshold-low.xml", five, { { "stateVersion", "4" } } },
        { "lower-case-root.xml", five, { { "program", "2" } } },
        { "program-high.xml", five, { { "program", "8" }, { "upPreset", "7" } } },
        { "ui-width-design-380.xml", five, { { "uiWidth", "1140" }, { "uiDesign", "760" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        PX04AudioProcessor p;
        load (p, wrap (fixture (c.file)));
        auto xml = savedXml (p);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "PX04");
        EXPECT_EQ (attributeNames (*xml), c.rootAttributes);
        for (const auto& [name, value] : c.values)
            EXPECT_EQ (xml->getStringAttribute (name).toStdString(), value) << name;
        EXPECT_EQ (xml->getNumChildElements(), 22);
    }
}

TEST (StateBlock, LengthFieldBoundsTheText)
{
    const auto text = fixture ("unknown-attribute.xml");

    PX04AudioProcessor longer;
    load (longer, wrap (text, 1000000)); // more than the data: reads what is there
    EXPECT_EQ (longer.program.load(), 1);

    PX04AudioProcessor shorter;
    auto block = wrap (text);
    block.insert (block.end() - 1, { '<', 'j', 'u', 'n', 'k' }); // past the length: never read
    load (shorter, block);
    EXPECT_EQ (shorter.program.load(), 1);
}

// Unusable blocks change nothing: no parameter, no integer, no undo history.
TEST (StateBlock, UnusableBlocksChangeNothing)
{
    const auto good = fixture ("v4-full.xml");
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";

    struct Case
    {
        const char* what;
        std::vector<char> block;
    };

    auto cut = [] (std::vector<char> b, size_t n) { b.resize (n); return b; };
    auto badMagic = wrap (good);
    badMagic[3] = 0x22;

    const Case cases[] = {
        { "8 bytes", cut (wrap (good), 8) },
        { "empty", {} },
        { "wrong magic", badMagic },
        { "length 0", wrap (good, 0u) },
        { "negative length", wrap (good, 0xfffffff0u) },
        { "not XML", wrap ("hello") },
        { "repeated attribute", wrap ("<PX04 program=\"3\"><PARAM id=\"upHpf\" value=\"100\" value=\"75\"/></PX04>") },
        { "broken sequence in the header", wrap ("<?xml version=\"1.0\" enc\xeb\xeb\xeb\xeb\xebodng=\"UTF-8\"?> <PX04 program=\"3\"/>") },
        { "processing instruction inside", wrap ("<?xml version=\"1.0\"?> <PX04 program=\"3\"><?pi x?>text</PX04>") },
        { "invalid UTF-8", wrap ("<PX04 program=\"3\"><PARAM id=\"threshold\" value=\"-\xb3.0\"/></PX04>") },
        { "unclosed root", wrap (good.substr (0, good.size() - 7)) },
        { "foreign root", wrap (fixture ("foreign-root.xml")) },
        { "deep nesting", wrap ("<PX04 program=\"3\">" + deep) },
        { "entity expansion", wrap ("<?xml version=\"1.0\"?><!DOCTYPE PX04 [<!ENTITY a \"&a;&a;\">]>"
                                    "<PX04 program=\"3\" application=\"&a;\"/>") },
        // Found by fuzzing: a hexadecimal character reference cut off by the end of the text made
        // the framework's parser step over the text's terminator and read on past it.
        { "hex reference at the end", wrap (fixture ("hex-reference-unterminated.xml")) },
        { "hex reference with digits at the end", wrap (fixture ("hex-reference-unterminated-digits.xml")) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PX04AudioProcessor p;
        ASSERT_NE (p.paramUndo, nullptr);
        makeUndoStep (p);
        ASSERT_TRUE (p.paramUndo->undoManager.canUndo());
        p.uiWidth = 1000;
        const auto before = save (p);

        p.setStateInformation (c.block.data(), (int) c.block.size());

        EXPECT_FALSE (p.paramUndo->stateRestored.load());
        EXPECT_EQ (save (p), before);
        runPosted();
        EXPECT_TRUE (p.paramUndo->undoManager.canUndo());
    }
}

// An attribute named "base64:..." becomes binary data in the value tree, decoded from the
// framework's "<byte count>.<text>" form. A count the text cannot hold (a negative one made the
// decoder reserve nearly all memory and throw out of the load) leaves the attribute as text, an
// unknown attribute like any other; the rest of the state loads and the next save writes it back.
TEST (StateBlock, BinaryAttributeWithAnUnusableCountStaysText)
{
    struct Case
    {
        const char* value;
        bool decodes;
    };
    const Case cases[] = {
        { "3.AAAA", true }, // the fixture's own
        { "-1.AAAA", false },
        { "-906.AAAA", false },
        { "4294967295.AAAA", false },
        { "1000000.AAAA", false },
        { "4.AAAA", false }, // one byte more than four characters hold
        { "3x.AAAA", false },
        { ".AAAA", false },
    };

    const auto good = fixture ("binary-attribute.xml");
    const std::string goodValue = "3.AAAA";
    ASSERT_NE (good.find (goodValue), std::string::npos);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        auto text = good;
        text.replace (text.find (goodValue), goodValue.size(), c.value);

        PX04AudioProcessor p;
        load (p, wrap (text));
        EXPECT_EQ (p.program.load(), 3);
        EXPECT_FLOAT_EQ (raw (p, "upRange"), 15.0f);

        const auto& state = p.parameterTree.state;
        if (c.decodes)
            EXPECT_TRUE (state.getProperty ("blob").isBinaryData());
        else
            EXPECT_EQ (state.getProperty ("base64:blob").toString().toStdString(), c.value);

        auto xml = savedXml (p);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("base64:blob").toStdString(), c.value);
    }
}

TEST (StateBlock, LoadIsNeverAnUndoStepAndClearsTheHistory)
{
    PX04AudioProcessor p;
    makeUndoStep (p);
    ASSERT_TRUE (p.paramUndo->undoManager.canUndo());

    load (p, wrap (fixture ("v3-threshold-low.xml"))); // its migration makes a gesture
    runPosted();
    EXPECT_FALSE (p.paramUndo->undoManager.canUndo());
    EXPECT_FLOAT_EQ (raw (p, "threshold"), -30.0f);
}

// What a PARAM value text loads as: the framework's reading (its grammar and its
// 18 significant digits), except that an exponent of any length now means what it
// says. Infinity and NaN keep the default; "Off" is 0.
TEST (StateBlock, ValueTextsLoadAsTheFrameworkReadsThem)
{
    // head, then n zeros, then tail
    const auto withZeros = [] (const char* head, int n, const char* tail = "")
    {
        std::string s (head);
        s.append ((size_t) n, '0');
        return s.append (tail);
    };

    struct Case
    {
        std::string text;
        float upHpf;
    };
    const Case cases[] = {
        { "1e7777777777", 90 },
        { "-1e7777777777", 90 },
        { "7e7777777777", 90 },
        { "1e+7777777777", 90 },
        { "1e-7777777777", 0 },
        { "-1e-7777777777", 0 },
        { "1e400", 90 },
        { "0e400", 90 }, // the framework decides by the exponent alone
        { "1e39", 90 },  // finite as a double, infinite as a float
        { "1e38", 300 },
        { "1e-400", 0 },
        { "150", 150 },
        { " \t1.5e2Hz", 150 },
        { "15E+1", 150 },
        { "1500e-1", 150 },
        { "1e", 1 },
        { withZeros ("1", 30), 300 },
        { withZeros ("1", 400), 90 },
        { withZeros ("1", 2000), 90 },
        { withZeros ("1", 2000, "e-1998"), 100 }, // digits past the 18th move the exponent back
        { withZeros ("0.", 400, "1"), 0 },
        { withZeros ("0.", 18, "1e19"), 0 },     // only 18 significant digits count, zeros too
        { "0x1p8", 0 },
        { "0x12C", 0 },
        { "inf", 90 },
        { "-INF", 90 },
        { "Infinity", 90 },
        { "nan", 90 },
        { "-NaN", 90 },
        { "nan(0x1)", 90 },
        { "in", 0 },
        { "na", 0 },
        { "", 0 },
        { "abc", 0 },
        { "+-5", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("value \"" + c.text.substr (0, 40) + (c.text.size() > 40 ? "...\"" : "\""));
        PX04AudioProcessor p;
        setRaw (p, "upHpf", 200);
        load (p, wrap ("<PX04 stateVersion=\"4\"><PARAM id=\"upHpf\" value=\"" + c.text + "\"/></PX04>"));
        EXPECT_FLOAT_EQ (raw (p, "upHpf"), c.upHpf);

        // The next save writes the number in the framework's own form, which loads the same.
        const auto saved = save (p);
        PX04AudioProcessor q;
        setRaw (q, "upHpf", 200);
        q.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_FLOAT_EQ (raw (q, "upHpf"), c.upHpf) << textOf (saved);
    }
}

// Where the framework's reader is well defined (exponents of up to nine digits), the
// state's reader gives its result bit for bit, so every state loads as it did.
TEST (StateBlock, ReaderAgreesWithTheFrameworkWhereItsReaderIsDefined)
{
    const char* const pieces[] = { " ", "\t", "-", "+", ".", "e", "E", "e-", "e+", "0", "1", "5", "9",
                                   "00000000", "12345678", "99999999", "e3", "e-3", "e30", "e-30",
                                   "e290", "e-290", "e308", "e-308", "e309", "e-309", "e310", "e-310",
                                   "n", "a", "N", "i", "f", "I", "x", "nan", "inf" };
    const auto bits = [] (double d)
    {
        std::uint64_t b;
        std::memcpy (&b, &d, sizeof (b));
        return b;
    };
    // Ten exponent digits can overflow the int that the framework sums them in.
    const auto exponentTooLong = [] (const std::string& s)
    {
        for (size_t e = s.find_first_of ("eE"); e != std::string::npos; e = s.find_first_of ("eE", e + 1))
        {
            size_t digits = e + 1;
            if (digits < s.size() && (s[digits] == '+' || s[digits] == '-'))
                ++digits;
            size_t n = 0;
            while (digits + n < s.size() && s[digits + n] >= '0' && s[digits + n] <= '9')
                ++n;
            if (n >= 10)
                return true;
        }
        return false;
    };

    juce::Random r (7121);
    int compared = 0;

    for (int i = 0; i < 50000; ++i)
    {
        std::string text;
        for (int n = 1 + r.nextInt (8); --n >= 0;)
            text += pieces[r.nextInt ((int) std::size (pieces))];

        if (exponentTooLong (text))
            continue;

        const double framework = juce::String (text).getDoubleValue();
        const double ours = zorv::stateblock::readNumber (text);
        ++compared;

        if (std::isnan (framework))
            EXPECT_TRUE (std::isnan (ours)) << "\"" << text << "\"";
        else
            EXPECT_EQ (bits (ours), bits (framework)) << "\"" << text << "\": " << ours << " vs " << framework;

        if (HasFailure())
            break;
    }

    EXPECT_GT (compared, 40000); // the filter must leave the table its substance
}

// A host can send any float (the VST3 wrapper hands NaN on). The framework clamps
// infinities to the range's ends but lets NaN through, and the parameter then holds
// it; the block must never carry a non-finite number.
namespace
{
struct NonFiniteValue
{
    const char* what;
    float value;
};

std::ostream& operator<< (std::ostream& os, const NonFiniteValue& v)
{
    return os << v.what;
}

const NonFiniteValue nonFiniteValues[] = {
    { "NaN", std::numeric_limits<float>::quiet_NaN() },
    { "plus infinity", std::numeric_limits<float>::infinity() },
    { "minus infinity", -std::numeric_limits<float>::infinity() },
};

// One case per value and parameter, named after both ("NaN_into_upHpf").
class NonFiniteHostValues : public ::testing::TestWithParam<std::tuple<NonFiniteValue, const char*>>
{
};
} // namespace

TEST_P (NonFiniteHostValues, NeverReachTheBlock)
{
    const auto& [nonFinite, id] = GetParam();
    PX04AudioProcessor p;
    auto* param = p.parameterTree.getParameter (id);
    param->setValueNotifyingHost (nonFinite.value);

    const float held = raw (p, id);
    const float defaultValue = param->convertFrom0to1 (param->getDefaultValue());
    const float expected = std::isfinite (held) ? held : defaultValue;

    const auto block = save (p);
    const auto text = juce::String (textOf (block));
    EXPECT_FALSE (text.containsIgnoreCase ("nan")) << text;
    EXPECT_FALSE (text.containsIgnoreCase ("inf")) << text;

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    const auto* child = xml->getChildByAttribute ("id", id);
    ASSERT_NE (child, nullptr);
    EXPECT_FLOAT_EQ ((float) child->getDoubleAttribute ("value"), expected);

    // It loads back to that value, away from wherever the instance stood.
    PX04AudioProcessor q;
    q.parameterTree.getParameter (id)->setValueNotifyingHost (param->getDefaultValue() < 0.5f ? 1.0f : 0.0f);
    q.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (raw (q, id), expected);
}

INSTANTIATE_TEST_SUITE_P (StateBlock, NonFiniteHostValues,
                          ::testing::Combine (::testing::ValuesIn (nonFiniteValues), ::testing::ValuesIn (hostOrder)),
                          [] (const auto& test)
                          {
                              return kqtest::caseName (std::string (std::get<0> (test.param).what) + " into "
                                                       + std::get<1> (test.param));
                          });
