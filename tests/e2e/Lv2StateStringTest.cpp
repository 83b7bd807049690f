// A saved LV2 session holds the plug-in's state as the framework's base64 text, "<byte count>.<text>".
// Restoring one whose count is damaged must not take the host down: the plug-in refuses it like any
// unusable state and keeps what it had. Counts up to what the text after the dot can hold still decode.
#include "BuiltPlugin.h"
#include "tests/support/CaseName.h"

#include <ostream>

using kqhost::Format;

namespace
{
struct CountCase
{
    const char* what;
    // The count written in front of the dot, from the true size of the block and the length of
    // the text after the dot.
    juce::String (*count) (int bytes, int textLength);
    bool restores;
};

const CountCase countCases[] = {
    { "the block's own size", [] (int bytes, int) { return juce::String (bytes); }, true },
    { "the most the text can hold", [] (int, int length) { return juce::String (length * 6 / 8); }, true },
    { "count -1", [] (int, int) { return juce::String ("-1"); }, false },
    { "count -906", [] (int, int) { return juce::String ("-906"); }, false },
    { "count 4294967295, -1 in 32 bits", [] (int, int) { return juce::String ("4294967295"); }, false },
    { "far more than the text holds", [] (int, int) { return juce::String ("100000000"); }, false },
    { "one byte more than the text can hold", [] (int, int length) { return juce::String (length * 6 / 8 + 1); }, false },
    { "the block's size with a letter behind it", [] (int bytes, int) { return juce::String (bytes) + "x"; }, false },
    { "no digits", [] (int, int) { return juce::String(); }, false },
};

void PrintTo (const CountCase& c, std::ostream* os)
{
    *os << c.what;
}

class Lv2StateString : public ::testing::TestWithParam<CountCase>
{
};

TEST_P (Lv2StateString, DamagedByteCountIsRefusedAndAGoodOneRestores)
{
    const auto& c = GetParam();

    // The state to restore, saved by another instance with other values.
    auto source = e2e::loadPrepared (Format::lv2);
    ASSERT_NE (source, nullptr);
    juce::String error;
    ASSERT_TRUE (source->setParameter ("upMix", "30", error)) << error;
    ASSERT_TRUE (source->setParameter ("upRange", "15", error)) << error;
    source->processSilence (source->getBlockSize());
    const auto saved = source->getLv2StateString();
    const auto dot = saved.indexOfChar ('.');
    ASSERT_GT (dot, 0) << saved;
    const auto text = saved.substring (dot + 1);
    const auto bytes = saved.substring (0, dot).getIntValue();
    ASSERT_GT (bytes, 9);

    auto host = e2e::loadPrepared (Format::lv2);
    ASSERT_NE (host, nullptr);
    ASSERT_TRUE (host->setParameter ("upMix", "70", error)) << error;
    host->processSilence (host->getBlockSize());
    const auto before = host->getLv2StateString();
    ASSERT_NE (before, saved);

    ASSERT_TRUE (host->restoreLv2StateString (c.count (bytes, text.length()) + "." + text));
    host->processSilence (host->getBlockSize());

    // The plug-in's whole state as it saves it again, so nothing else moved either.
    EXPECT_EQ (host->getLv2StateString(), c.restores ? saved : before);
    EXPECT_NEAR (host->getParameter ("upMix")->value, c.restores ? 0.3f : 0.7f, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P (Counts, Lv2StateString, ::testing::ValuesIn (countCases),
                          [] (const auto& info) { return kqtest::caseName (info.param.what); });
} // namespace
