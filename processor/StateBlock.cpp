#include "processor/StateBlock.h"

#include "processor/PluginProcessor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace zorv::stateblock
{

void write (const juce::XmlElement& xml, juce::MemoryBlock& dest)
{
    juce::AudioProcessor::copyXmlToBinary (xml, dest);
}

namespace
{
constexpr std::uint32_t magic = 0x21324356;

bool hasDocumentTypeDeclaration (const char* text, size_t size)
{
    static constexpr char doctype[] = "<!DOCTYPE";
    constexpr size_t n = sizeof (doctype) - 1;

    for (size_t i = 0; i + n <= size; ++i)
    {
        if (text[i] != '<' || text[i + 1] != '!')
            continue;

        size_t k = 2;
        while (k < n && juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) (unsigned char) text[i + k]) == (juce::juce_wchar) doctype[k])
            ++k;

        if (k == n)
            return true;
    }

    return false;
}

// Strict UTF-8: every sequence complete, continuation bytes 10xxxxxx, no overlong
// forms, no surrogates, nothing above U+10FFFF. The framework's own check accepts
// some broken sequences that its string iterators then step over differently,
// reading past the end of the text.
bool isStrictUtf8 (const char* text, size_t size)
{
    const auto* b = reinterpret_cast<const unsigned char*> (text);

    for (size_t i = 0; i < size;)
    {
        const unsigned c = b[i];

        if (c < 0x80)
        {
            ++i;
            continue;
        }

        size_t extra = 0;
        unsigned low = 0x80, high = 0xbf; // allowed range of the second byte

        if (c >= 0xc2 && c <= 0xdf)      extra = 1;
        else if (c == 0xe0)              { extra = 2; low = 0xa0; }
        else if (c == 0xed)              { extra = 2; high = 0x9f; }
        else if (c >= 0xe1 && c <= 0xef) extra = 2;
        else if (c == 0xf0)              { extra = 3; low = 0x90; }
        else if (c >= 0xf1 && c <= 0xf3) extra = 3;
        else if (c == 0xf4)              { extra = 3; high = 0x8f; }
        else                             return false;

        if (size - i <= extra)
            return false;

        if (b[i + 1] < low || b[i + 1] > high)
            return false;

        for (size_t k = 2; k <= extra; ++k)
            if ((b[i + k] & 0xc0) != 0x80)
                return false;

        i += extra + 1;
    }

    return true;
}

// A processing instruction anywhere but in front of the document: inside an
// element, one followed by text sends the framework's parser into an endless loop.
bool hasInnerProcessingInstruction (const char* text, size_t size)
{
    size_t start = 0;
    while (start < size && juce::CharacterFunctions::isWhitespace (text[start]))
        ++start;

    for (size_t i = start + 1; i + 1 < size; ++i)
        if (text[i] == '<' && text[i + 1] == '?')
            return true;

    return false;
}

bool withinMarkupLimits (const char* text, size_t size)
{
    // Every level of the parser's recursion starts at a '<', so their count bounds
    // the depth, whatever the structure of the text.
    int openings = 0, attributes = 0;

    for (size_t i = 0; i < size; ++i)
    {
        if (text[i] == '<' && ++openings > maxMarkupOpenings)
            return false;
        if (text[i] == '=' && ++attributes > maxAttributes)
            return false;
    }

    return true;
}
// XML forbids an attribute twice in one element. The value tree would keep both:
// a load would read the first and the next save write the last.
bool hasRepeatedAttribute (const juce::XmlElement& element)
{
    std::vector<juce::String> names;

    for (int i = 0; i < element.getNumAttributes(); ++i)
        names.push_back (element.getAttributeName (i));

    std::sort (names.begin(), names.end());

    if (std::adjacent_find (names.begin(), names.end()) != names.end())
        return true;

    for (auto* child : element.getChildIterator())
        if (hasRepeatedAttribute (*child))
            return true;

    return false;
}
} // namespace

std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 9)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length <= 0)
        return {};

    const auto textSize = (size_t) juce::jmin (sizeInBytes - 8, length);
    const char* text = bytes + 8;

    // The framework writes valid UTF-8. Broken sequences would be read one way by
    // the number parser and written back another way, and can make the XML parser
    // step past the end of the text.
    if (! isStrictUtf8 (text, textSize))
        return {};

    if (hasDocumentTypeDeclaration (text, textSize) || hasInnerProcessingInstruction (text, textSize)
        || ! withinMarkupLimits (text, textSize))
        return {};

    auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) textSize));

    if (xml != nullptr && hasRepeatedAttribute (*xml))
        return {};

    return xml;
}

int readInt (const juce::ValueTree& tree, const juce::Identifier& name, int fallback)
{
    const auto* property = tree.getPropertyPointer (name);

    if (property == nullptr)
        return fallback;

    const auto text = property->toString();
    auto s = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *s == '-';

    if (negative)
        ++s;

    // One past the int range is enough to saturate either way.
    constexpr std::int64_t limit = (std::int64_t) std::numeric_limits<int>::max() + 1;
    std::int64_t v = 0;

    for (auto c = *s; c >= '0' && c <= '9'; c = *++s)
        v = juce::jmin (limit, v * 10 + (c - '0'));

    if (negative)
        return (int) juce::jmax ((std::int64_t) std::numeric_limits<int>::min(), -v);

    return (int) juce::jmin ((std::int64_t) std::numeric_limits<int>::max(), v);
}

double readNumber (const juce::String& text)
{
    constexpr auto infinity = std::numeric_limits<double>::infinity();
    const char* p = text.toRawUTF8();

    while (*p == ' ' || (*p >= 9 && *p <= 13))
        ++p;

    const bool negative = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    const auto is = [] (char c, char lower) { return c == lower || c == lower - ('a' - 'A'); };

    if (is (*p, 'n'))
        return is (p[1], 'a') && is (p[2], 'n') ? std::numeric_limits<double>::quiet_NaN() : 0.0;

    if (is (*p, 'i'))
        return is (p[1], 'n') && is (p[2], 'f') ? (negative ? -infinity : infinity) : 0.0;

    // The same bounded mantissa as the framework's: zeros in front of the point are
    // skipped, after the point they count, and digits past the 18th move the
    // exponent (in front of the point) or are dropped (after it).
    constexpr int maxSignificant = 18;
    char number[maxSignificant + 32];
    int length = 0, significant = 0;
    bool point = false, leadingZeros = false;
    std::int64_t exponent = 0;

    if (negative)
        number[length++] = '-';

    for (;; ++p)
    {
        if (*p >= '0' && *p <= '9')
        {
            if (significant >= maxSignificant)
            {
                exponent += point ? 0 : 1;
                continue;
            }

            if (! point && significant == 0 && *p == '0')
            {
                leadingZeros = true;
                continue;
            }

            number[length++] = *p;
            ++significant;
        }
        else if (*p == '.' && ! point)
        {
            number[length++] = '.';
            point = true;
        }
        else
        {
            break;
        }
    }

    if (! leadingZeros && significant == 0)
        return 0.0;

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        const bool negativeExponent = *p == '-';

        if (*p == '-' || *p == '+')
            ++p;

        // Saturates far beyond any exponent that the digits in front of the point
        // could bring back into range, and far below the int64 range.
        constexpr std::int64_t cap = std::int64_t { 1 } << 40;
        std::int64_t written = 0;

        for (; *p >= '0' && *p <= '9'; ++p)
            written = std::min (cap, written * 10 + (*p - '0'));

        exponent += negativeExponent ? -written : written;
    }

    // The framework's limits, decided before the mantissa is looked at ("0e400" is
    // infinite to it).
    if (exponent < std::numeric_limits<double>::min_exponent10 - 1)
        return negative ? -0.0 : 0.0;

    if (exponent > std::numeric_limits<double>::max_exponent10 + 1)
        return negative ? -infinity : infinity;

    number[length++] = 'e';
    const auto end = std::to_chars (number + length, number + sizeof (number), exponent).ptr;

    double value = 0.0;
    const auto result = std::from_chars (number, end, value);

    if (result.ec == std::errc::result_out_of_range)
        return exponent > 0 ? (negative ? -infinity : infinity) : (negative ? -0.0 : 0.0);

    // "-", "." and "-." hold no digit: the framework's strtod reads them as 0.
    return result.ec == std::errc() ? value : 0.0;
}

} // namespace zorv::stateblock

//==============================================================================
// The processor's state: every parameter's raw value as a PARAM child of a
// "PX04" root, with five integers of the processor as root attributes.

namespace
{
const juce::Identifier stateVersionId { "stateVersion" };
const juce::Identifier uiWidthId { "uiWidth" };
const juce::Identifier uiDesignId { "uiDesign" };
const juce::Identifier programId { "program" };
const juce::Identifier upPresetId { "upPreset" };
const juce::Identifier thresholdId { "threshold" };

constexpr int currentStateVersion = 4;
constexpr int designWidth = 760;

// The root attributes a load consumes; none of them belongs in the live tree.
const juce::Identifier consumedOnLoad[] = { uiWidthId, uiDesignId, programId, upPresetId,
                                            "application", "userPreset", stateVersionId, thresholdId };

// The editor width for this system's canvas from a width saved against another
// design width, clamped in double precision: a hostile pair must not overflow.
int rescaledWidth (int width, int design)
{
    if (width <= 0)
        return 0;

    const double scaled = (double) width * designWidth / (double) juce::jmax (design, 1);
    return (int) std::nearbyint (juce::jlimit (0.0, (double) std::numeric_limits<int>::max(), scaled));
}

// Threshold of a state older than version 4, which kept it as a root attribute.
float migratedThreshold (const juce::ValueTree& tree, int version)
{
    if (version < 3)
        return -14.0f;

    float t = -20.0f;

    if (const auto* text = tree.getPropertyPointer (thresholdId))
    {
        const auto read = (float) zorv::stateblock::readNumber (text->toString());

        if (std::isfinite (read))
            t = read;
    }

    return t < -30.0f ? -30.0f : juce::jmin (t, 0.0f);
}

const juce::Identifier valueId { "value" };
const juce::Identifier idId { "id" };

// Every value becomes a number before the tree goes live, so the framework never
// reads the text itself (its reader overflows on long exponents). A value that is
// not finite as a float would become a NaN or infinite parameter value; without it
// the parameter takes its default. Every child counts, not only PARAM ones: the tree
// connects parameters to children by "id" alone.
void readValues (juce::ValueTree& tree)
{
    for (auto child : tree)
    {
        if (const auto* value = child.getPropertyPointer (valueId))
        {
            const double number = zorv::stateblock::readNumber (value->toString());

            if (std::isfinite ((float) number))
                child.setProperty (valueId, number, nullptr);
            else
                child.removeProperty (valueId, nullptr);
        }
    }
}
} // namespace

void PX04AudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameterTree.copyState();

    // Behind whatever else the tree carries, always in this order.
    const std::pair<const juce::Identifier&, int> integers[] = {
        { stateVersionId, currentStateVersion },
        { uiWidthId, uiWidth.load() },
        { uiDesignId, designWidth },
        { programId, program.load() },
        { upPresetId, upPreset.load() },
    };

    // A host can leave a parameter holding NaN: the framework's range clamp lets it
    // through. The number writer has no text for it, and the signal path already runs
    // such a parameter at its default, so that is what the state keeps.
    for (auto child : state)
    {
        if (const auto* value = child.getPropertyPointer (valueId); value != nullptr && value->isDouble()
                                                                    && ! std::isfinite ((double) *value))
        {
            if (auto* param = parameterTree.getParameter (child[idId].toString()))
                child.setProperty (valueId, param->convertFrom0to1 (param->getDefaultValue()), nullptr);
            else
                child.removeProperty (valueId, nullptr);
        }
    }

    for (const auto& [id, value] : integers)
        state.removeProperty (id, nullptr);

    for (const auto& [id, value] : integers)
        state.setProperty (id, value, nullptr);

    if (auto xml = state.createXml())
        zorv::stateblock::write (*xml, destData);
}

void PX04AudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = zorv::stateblock::read (data, sizeInBytes);

    if (xml == nullptr)
        return;

    const auto stateType = parameterTree.state.getType().toString();

    if (! xml->getTagName().equalsIgnoreCase (stateType))
        return;

    // A root in other letter case is still ours; the live tree keeps the proper
    // type so the next save writes the format's root.
    xml->setTagName (stateType);

    if (paramUndo != nullptr)
        paramUndo->stateRestored.exchange (true);

    auto tree = juce::ValueTree::fromXml (*xml);

    uiWidth.exchange (rescaledWidth (zorv::stateblock::readInt (tree, uiWidthId, 0),
                                     zorv::stateblock::readInt (tree, uiDesignId, designWidth)));
    program.exchange (juce::jlimit (0, getNumPrograms() - 1, zorv::stateblock::readInt (tree, programId, 0)));
    upPreset.exchange (juce::jlimit (-1, (int) upPresets.size() - 1, zorv::stateblock::readInt (tree, upPresetId, -1)));
    const int version = zorv::stateblock::readInt (tree, stateVersionId, 1);

    const float threshold = migratedThreshold (tree, version);

    for (const auto& id : consumedOnLoad)
        tree.removeProperty (id, nullptr);

    readValues (tree);

    parameterTree.replaceState (tree);

    if (version <= 3)
    {
        if (auto* param = parameterTree.getParameter ("threshold"))
        {
            param->beginChangeGesture();
            param->setValueNotifyingHost (param->convertTo0to1 (threshold));
            param->endChangeGesture();
        }
    }
}
