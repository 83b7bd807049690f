/*
 * Checks the two embedded font faces, first by reading their binary sfnt data directly and then by
 * loading them through the framework. Sfnt reads the table directory once in its constructor into
 * a map from tag to offset and length. The tests then read fields at fixed offsets inside tables,
 * and name records, and compare them with the values listed in faces. The last test loads each
 * face as a typeface, checks that every character in panelCharacters has a glyph and that a few
 * others do not, and derives the portable metrics from the hhea values.
 */
#include "resources/EmbeddedResources.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <map>
#include <set>
#include <string>

namespace
{
// Minimal reader of the sfnt structures the checks need (big-endian data).
class Sfnt
{
public:
    // numTables sits at byte 4. Records of 16 bytes start at byte 12: tag, checksum, offset,
    // length, so rec + 8 is the offset and rec + 12 the length. A repeated tag keeps the last
    // record.
    Sfnt (const unsigned char* data, std::size_t size) : d (data), n (size)
    {
        const auto count = u16 (4);
        for (std::size_t i = 0; i < count; ++i)
        {
            const auto rec = 12 + 16 * i;
            const std::string tag (reinterpret_cast<const char*> (d + rec), 4);
            tables[tag] = { u32 (rec + 8), u32 (rec + 12) };
        }
    }

    // The first four bytes of an sfnt are its version; 0x00010000 marks TrueType outlines.
    std::uint32_t version() const { return u32 (0); }
    std::set<std::string> tags() const
    {
        std::set<std::string> t;
        for (const auto& [tag, _] : tables)
            t.insert (tag);
        return t;
    }
    // Returns only the offset; at() throws for a tag that is not in the directory, which fails the
    // test.
    std::size_t table (const std::string& tag) const { return tables.at (tag).first; }

    std::uint16_t u16 (std::size_t at) const
    {
        // Big-endian: bytes 0x03 0xE8 give 1000. A read past the end gives 0 instead of touching
        // memory beyond size.
        return at + 2 <= n ? (std::uint16_t) ((d[at] << 8) | d[at + 1]) : 0;
    }
    std::int16_t s16 (std::size_t at) const { return (std::int16_t) u16 (at); }
    // Joins two big-endian halves, so 0x0001 then 0x0000 give 0x00010000.
    std::uint32_t u32 (std::size_t at) const { return ((std::uint32_t) u16 (at) << 16) | u16 (at + 2); }

    // A Windows Unicode (3, 1) record of the name table, decoded from UTF-16BE.
    juce::String name (int nameId) const
    {
        // The name table has its record count at byte 2 and its string storage offset at byte 4.
        // Records of 12 bytes start at byte 6: platform, encoding, language, name ID, length,
        // offset. Language is not checked, so the first matching record wins.
        const auto base = table ("name");
        const auto count = u16 (base + 2);
        const auto strings = base + u16 (base + 4);
        for (std::size_t i = 0; i < count; ++i)
        {
            const auto rec = base + 6 + 12 * i;
            if (u16 (rec) == 3 && u16 (rec + 2) == 1 && u16 (rec + 6) == nameId)
            {
                juce::String s;
                const auto length = u16 (rec + 8), offset = u16 (rec + 10);
                // length counts bytes, so each two-byte UTF-16BE unit is appended as one
                // character.
                for (std::size_t k = 0; k < length; k += 2)
                    s += (juce::juce_wchar) u16 (strings + offset + k);
                return s;
            }
        }
        // A name ID with no Windows Unicode record gives an empty string.
        return {};
    }

private:
    const unsigned char* d;
    std::size_t n;
    // Maps each four-character tag to its offset and length from the table directory.
    std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> tables;
};

struct Face
{
    const char* style;
    const unsigned char* data;
    std::size_t size;
    int weightClass, ascender, descender;
};

// Expected weight class and hhea ascender and descender, in font units, for each face.
const Face faces[] = {
    { "Regular", zorvfont::panelRegular, zorvfont::panelRegularSize, 400, 1089, -282 },
    { "Bold",    zorvfont::panelBold,    zorvfont::panelBoldSize,    700, 1105, -307 },
};

// 95 printable ASCII characters, 96 from the Latin-1 range and 10 punctuation and symbol
// characters: 201 code points in all.
std::vector<juce::juce_wchar> panelCharacters()
{
    std::vector<juce::juce_wchar> c;
    for (juce::juce_wchar ch = 0x20; ch <= 0x7e; ++ch) c.push_back (ch);
    for (juce::juce_wchar ch = 0xa0; ch <= 0xff; ++ch) c.push_back (ch);
    for (juce::juce_wchar ch : { 0x2013, 0x2014, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2026, 0x2192, 0x2212 })
        c.push_back (ch);
    return c;
}

TEST (EmbeddedFont, TrueTypeTablesAndGlyphCount)
{
    const std::set<std::string> expected { "GPOS", "GSUB", "OS/2", "cmap", "glyf", "head",
                                           "hhea", "hmtx", "loca", "maxp", "name", "post" };
    for (const auto& f : faces)
    {
        SCOPED_TRACE (f.style);
        const Sfnt font (f.data, f.size);
        // 0x00010000 rather than an OpenType tag, so the faces carry glyf outlines, which the
        // expected tag set also lists.
        EXPECT_EQ (font.version(), 0x00010000u);
        EXPECT_EQ (font.tags(), expected);
        EXPECT_EQ (font.u16 (font.table ("maxp") + 4), 210);               // numGlyphs
        EXPECT_EQ (font.u16 (font.table ("head") + 18), 1000);             // unitsPerEm
        EXPECT_EQ (font.u32 (font.table ("post") + 12), 0u);               // isFixedPitch
        EXPECT_EQ (font.u16 (font.table ("OS/2") + 4), f.weightClass);     // usWeightClass
        EXPECT_EQ (font.u16 (font.table ("OS/2") + 6), 3);                 // usWidthClass: condensed
        EXPECT_EQ (font.s16 (font.table ("hhea") + 4), f.ascender);
        EXPECT_EQ (font.s16 (font.table ("hhea") + 6), f.descender);
    }
}

TEST (EmbeddedFont, NamesKeepCopyrightAndVersion)
{
    for (const auto& f : faces)
    {
        SCOPED_TRACE (f.style);
        const Sfnt font (f.data, f.size);
        const juce::String style (f.style);
        EXPECT_EQ (font.name (1), "ZORV Panel Cn");
        EXPECT_EQ (font.name (2), style);
        EXPECT_EQ (font.name (3), "ZORV Panel Cn " + style + " 1.0");
        EXPECT_EQ (font.name (4), "ZORV Panel Cn " + style);
        EXPECT_EQ (font.name (5), "Version 2.004;PS 2.004;hotconv 1.0.49;makeotf.lib2.0.14853");
        EXPECT_EQ (font.name (6), "ZORVPanelCn-" + style);
        EXPECT_TRUE (font.name (0).contains ("GUST Font License"));
    }
}

TEST (EmbeddedFont, FrameworkLoadsBothFacesWithEveryPanelCharacter)
{
    for (const auto& f : faces)
    {
        SCOPED_TRACE (f.style);
        // Builds a typeface straight from the embedded bytes; a null result means the framework
        // could not parse them.
        auto face = juce::Typeface::createSystemTypefaceFor (f.data, f.size);
        ASSERT_NE (face, nullptr);
        EXPECT_EQ (face->getName(), "ZORV Panel Cn");
        EXPECT_EQ (face->getStyle(), juce::String (f.style));

        for (auto ch : panelCharacters())
            EXPECT_TRUE (face->getNominalGlyphForCodepoint (ch).has_value()) << "U+" << juce::String::toHexString ((int) ch);

        // Characters the faces leave to the framework's fallback.
        for (juce::juce_wchar ch : { 0x25be, 0x2713, 0x0100 })
            EXPECT_FALSE (face->getNominalGlyphForCodepoint (ch).has_value()) << "U+" << juce::String::toHexString ((int) ch);

        // Portable metrics come from hhea: ascent as a share of ascender - descender,
        // and points per unit of height as (ascender - descender) / unitsPerEm.
        const auto metrics = face->getMetrics (juce::TypefaceMetricsKind::portable);
        // Regular: 1089 - (-282) = 1371, so ascent is 1089 / 1371, about 0.794, and heightToPoints
        // is 1000 / 1371, about 0.729. Bold: span 1412, ascent about 0.783.
        const auto span = (float) (f.ascender - f.descender);
        EXPECT_NEAR (metrics.ascent, (float) f.ascender / span, 1e-4f);
        EXPECT_NEAR (metrics.heightToPoints, 1000.0f / span, 1e-3f);
    }
}
} // namespace
