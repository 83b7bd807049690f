#include "processor/StateBlock.h"

#include <cstdint>
#include <cstring>
#include <limits>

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

    if (hasDocumentTypeDeclaration (text, textSize) || ! withinMarkupLimits (text, textSize))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, (int) textSize));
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

} // namespace zorv::stateblock
