#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Reading and writing the host-saved state block: the magic 0x21324356, a
// 32-bit little-endian length n, n bytes of one-line UTF-8 XML, and a 0 byte.
namespace zorv::stateblock
{

// The state holds a few dozen elements and attributes. Blocks with far more
// markup than that are not ours; refusing them keeps the recursive XML parser's
// stack depth and the tree's attribute lookups bounded whatever the input.
constexpr int maxMarkupOpenings = 512; // '<' characters in the text
constexpr int maxAttributes = 4096;    // '=' characters in the text

// Writes xml into dest (replacing its content) in the framework's block form.
void write (const juce::XmlElement& xml, juce::MemoryBlock& dest);

// Reads a block as the framework does (size at least 9, magic, a positive length,
// min(size - 8, length) bytes of text) and parses it. Returns null for anything
// unusable, including text that is not valid UTF-8, an element with a repeated
// attribute, a processing instruction after the start, text with a document type
// declaration (its entities can
// expand without end) and text over the markup limits above.
std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes);

// The text of a property read as a decimal integer in the framework's way
// (leading white space, an optional '-', the digits up to the first other
// character, 0 when there are none), but saturating at the int range instead of
// wrapping. fallback when the property is missing.
int readInt (const juce::ValueTree& tree, const juce::Identifier& name, int fallback);

// A number in the framework's text form, read as the framework reads it (leading
// white space of the "C" locale, an optional sign, "nan" or "inf" in any letter case
// and anything after them, digits with at most one point of which the first 18
// significant ones count, an optional exponent; 0 when no digit comes first), but
// with exponents of any length: one that means infinity gives infinity and one that
// means nothing gives 0, where the framework's own reader overflows an int. It never
// depends on the process locale.
double readNumber (const juce::String& text);

} // namespace zorv::stateblock
