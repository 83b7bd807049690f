/*
 * Fuzzes the processor's state loading. Three seed blocks come from a saved default state, a saved
 * changed state and a handwritten block. mutate damages a randomly chosen seed by truncating it,
 * flipping bits, forging its length field or editing its XML text. Each damaged block is loaded
 * into one long-lived processor and checked by expectSane, then saved and loaded into a fresh
 * instance whose values must match. wrapText writes, and textOf and setLength read, the same
 * layout: a four-byte tag, a four-byte length, the text and one trailing byte.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

#include <cmath>
#include <string>
#include <vector>

// Damaged and hostile state blocks, made from good ones with a fixed seed: loading
// any of them must not crash, must leave every parameter finite and the integers
// in range, and must leave a state that saves and loads again.

namespace
{

using Bytes = std::vector<char>;

Bytes blockOf (const juce::MemoryBlock& m)
{
    const auto* d = static_cast<const char*> (m.getData());
    return Bytes (d, d + m.getSize());
}

Bytes wrapText (const std::string& text)
{
    juce::MemoryBlock m;
    juce::MemoryOutputStream out (m, false);
    // JUCE's stream writes ints little-endian, the byte order setLength uses for the length at
    // bytes 4 to 7.
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    out.flush();
    return blockOf (m);
}

std::string textOf (const Bytes& b)
{
    // Drops the eight header bytes and the trailing byte, so a ten-byte block gives one character
    // and a block of nine bytes or fewer gives empty text.
    return b.size() > 9 ? std::string (b.begin() + 8, b.end() - 1) : std::string();
}

void setLength (Bytes& b, std::uint32_t n)
{
    // Blocks shorter than the header, as truncation can leave them, stay unchanged.
    if (b.size() < 8)
        return;
    for (int i = 0; i < 4; ++i)
        b[(size_t) (4 + i)] = (char) ((n >> (8 * i)) & 0xff);
}

const char* const oddValues[] = { "abc", "nan", "-nan", "inf", "-inf", "1e999", "-1e39", "", " ", "-",
                                  "99999999999999999999", "-2147483648", "2147483648", "0x10", "1,5",
                                  "&amp;", "\xc3\xa9", "\xff\xfe", "1e-45", "-0", "7e7777777777",
                                  "-1e-7777777777", "0e400", "1e+99999999999999999999" };

const char* const attributeNames[] = { "stateVersion", "uiWidth", "uiDesign", "program", "upPreset",
                                       "threshold", "application", "userPreset", "value", "id" };

// Replaces the value of one attribute (chosen by name) with an odd text.
std::string withOddAttribute (std::string text, juce::Random& r)
{
    const std::string name = attributeNames[r.nextInt ((int) std::size (attributeNames))];
    const std::string odd = oddValues[r.nextInt ((int) std::size (oddValues))];
    // The leading space and the opening quote make the match the attribute itself, not a longer
    // name that ends in the same letters.
    const auto at = text.find (" " + name + "=\"");

    if (at == std::string::npos)
    {
        // An absent attribute is added to the root tag, just after its five-character name; text
        // without that tag comes back unchanged.
        const auto root = text.find ("<PX04");
        if (root != std::string::npos)
            text.insert (root + 5, " " + name + "=\"" + odd + "\"");
        return text;
    }

    // Skips the space, the name, the equals sign and the quote: for "id" the value starts five
    // characters after the space.
    const auto start = at + name.size() + 3;
    const auto end = text.find ('"', start);
    return text.replace (start, end - start, odd);
}

std::string withOddStructure (std::string text, juce::Random& r)
{
    // Any position from 0 to the text's length, so the piece can land inside a tag or a value, or
    // after the end.
    const auto insertAt = (size_t) r.nextInt ((int) text.size() + 1);
    std::string piece;

    switch (r.nextInt (10))
    {
        case 7: piece = "<?pi x?>text"; break;
        case 8: piece = " value=\"7\" value=\"nan\""; break;
        case 9: piece = "<OTHER id=\"upRange\" value=\"inf\"/>"; break;
        case 0: for (int i = r.nextInt (2000); --i >= 0;) piece += "<a>"; break;
        case 1: for (int i = r.nextInt (200); --i >= 0;) piece += "<PARAM id=\"upRange\" value=\"3\"/>"; break;
        case 2: piece = "<![CDATA[<PX04>]]>"; break;
        case 3: piece = "<!-- <PARAM> -->"; break;
        case 4: piece = "<!DOCTYPE x [<!ENTITY e \"&e;\">]>"; break;
        case 5: piece = "&#0;&#xFFFFFFFF;&unknown;"; break;
        // Case 6 also lands here: up to 63 random bytes, which may include zero and invalid UTF-8.
        default: for (int i = r.nextInt (64); --i >= 0;) piece += (char) r.nextInt (256); break;
    }

    return text.insert (insertAt, piece);
}

Bytes mutate (const Bytes& seed, juce::Random& r)
{
    Bytes b = seed;

    switch (r.nextInt (6))
    {
        case 0: b.resize ((size_t) r.nextInt ((int) b.size() + 1)); break; // truncation
        case 1:                                                            // flipped bytes
            // Flips one to eight single bits. A start of 1 runs the loop once, because the
            // decrement comes before the test.
            for (int i = 1 + r.nextInt (8); --i >= 0 && ! b.empty();)
                b[(size_t) r.nextInt ((int) b.size())] ^= (char) (1 << r.nextInt (8));
            break;
        case 2:                                                            // length field
        {
            // Zero, one, both sides of the sign bit, all ones, the whole block's true size and a
            // random value.
            const std::uint32_t lengths[] = { 0u, 1u, 0x7fffffffu, 0x80000000u, 0xffffffffu,
                                              (std::uint32_t) b.size(), (std::uint32_t) r.nextInt() };
            setLength (b, lengths[r.nextInt ((int) std::size (lengths))]);
            break;
        }
        case 3: b = wrapText (withOddAttribute (textOf (b), r)); break;
        case 4: b = wrapText (withOddStructure (textOf (b), r)); break;
        default: b = wrapText (withOddAttribute (withOddStructure (textOf (b), r), r)); break;
    }

    return b;
}

void expectSane (PX04AudioProcessor& p)
{
    for (auto* param : p.getParameters())
    {
        EXPECT_TRUE (std::isfinite (param->getValue())) << param->getName (32);
        EXPECT_GE (param->getValue(), 0.0f);
        EXPECT_LE (param->getValue(), 1.0f);
    }
    // Null raw pointers are skipped.
    for (auto* raw : { p.rawInput, p.rawOutput, p.rawColour, p.rawCompress, p.rawGainMode, p.rawBypass,
                       p.rawUpThreshold, p.rawUpFloor, p.rawUpRange, p.rawUpRatio, p.rawUpFocus,
                       p.rawUpRelease, p.rawUpHpf, p.rawUpMix, p.rawThreshold })
    {
        if (raw != nullptr)
        {
            EXPECT_TRUE (std::isfinite (raw->load()));
        }
    }
    EXPECT_GE (p.uiWidth.load(), 0);
    EXPECT_GE (p.program.load(), 0);
    EXPECT_LE (p.program.load(), 8);
    EXPECT_GE (p.upPreset.load(), -1);
    EXPECT_LE (p.upPreset.load(), 7);
}

} // namespace

TEST (StateMutation, DamagedBlocksNeverBreakTheProcessor)
{
    PX04AudioProcessor source;
    std::vector<Bytes> seeds;
    {
        juce::MemoryBlock m;
        source.getStateInformation (m);
        seeds.push_back (blockOf (m));
        source.parameterTree.getParameter ("upFocus")->setValueNotifyingHost (0.1f);
        source.uiWidth = 1140;
        source.upPreset = 2;
        source.getStateInformation (m);
        seeds.push_back (blockOf (m));
        seeds.push_back (wrapText ("<PX04 threshold=\"-45\" stateVersion=\"3\"><PARAM id=\"threshold\" value=\"-3\"/></PX04>"));
    }

    PX04AudioProcessor p;
    // A fixed seed draws the same cases on every run, so a reported case number can be replayed.
    juce::Random r (20240611);

    for (int i = 0; i < 1500; ++i)
    {
        Bytes b = mutate (seeds[(size_t) r.nextInt ((int) seeds.size())], r);
        // About one block in four is damaged twice.
        if (r.nextInt (4) == 0)
            b = mutate (b, r);

        SCOPED_TRACE ("case " + std::to_string (i));
        p.setStateInformation (b.data(), (int) b.size());
        expectSane (p);

        // Whatever was loaded saves, and that save loads back into a fresh instance
        // with the same values.
        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        PX04AudioProcessor fresh;
        fresh.setStateInformation (saved.getData(), (int) saved.getSize());
        // Compared exactly: every saved value must survive the round trip bit for bit.
        for (int k = 0; k < p.getParameters().size(); ++k)
            EXPECT_EQ (fresh.getParameters()[k]->getValue(), p.getParameters()[k]->getValue()) << k;
        EXPECT_EQ (fresh.uiWidth.load(), p.uiWidth.load());
        EXPECT_EQ (fresh.program.load(), p.program.load());
        EXPECT_EQ (fresh.upPreset.load(), p.upPreset.load());

        // Stops at the first failing case so that one fault does not produce up to 1500 reports.
        if (HasFailure())
            break;
    }
}
