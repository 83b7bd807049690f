// Saving and restoring an instance, and choosing programs, through the built VST3
// and LV2 as a DAW does it.
#include "BuiltPlugin.h"
#include "tests/support/SourceTree.h"
#include "tools/host/Signals.h"

#include <cmath>

using kqhost::Format;

namespace
{

class HostState : public ::testing::TestWithParam<Format>
{
};

// The normalised value a host sees for a plain value of the plug-in's parameter.
// VST3 passes the plug-in's own normalisation on; LV2 hosts see plain values
// spread linearly over the range.
float hostNormalised (Format format, const char* id, float plain)
{
    struct Range
    {
        const char* id;
        float min, max, step, skew;
    };
    static const Range ranges[] = {
        { "upRange", 0, 24, 0.1f, 1 },      { "upRatio", 1.2f, 4, 0.01f, 0.6f }, { "upFocus", -100, 100, 1, 1 },
        { "upRelease", 20, 1000, 1, 0.45f }, { "upHpf", 0, 300, 1, 0.6f },        { "upMix", 0, 100, 0.1f, 1 },
        { "colour", 0, 2, 1, 1 },
    };
    for (const auto& r : ranges)
    {
        if (juce::String (r.id) != id)
            continue;
        if (format == Format::lv2)
            return (plain - r.min) / (r.max - r.min);
        return juce::NormalisableRange<float> (r.min, r.max, r.step, r.skew).convertTo0to1 (plain);
    }
    ADD_FAILURE() << "no range for " << id;
    return 0.0f;
}

float valueOf (kqhost::HostedPlugin& host, const char* id)
{
    auto info = host.getParameter (id);
    EXPECT_TRUE (info.has_value()) << id;
    return info.has_value() ? info->value : -1.0f;
}

void set (kqhost::HostedPlugin& host, const char* id, const char* text)
{
    juce::String error;
    EXPECT_TRUE (host.setParameter (id, text, error)) << id << ": " << error;
}

} // namespace

TEST_P (HostState, SavedStateRestoresParametersProgramAndSoundInAFreshInstance)
{
    const double rate = 48000.0;
    const int block = 512;
    auto a = e2e::loadPrepared (GetParam(), rate, block);
    ASSERT_NE (a, nullptr);

    const int program = a->findProgram ("Ghost Notes");
    ASSERT_GE (program, 0);
    ASSERT_TRUE (a->selectProgram (program));
    a->processSilence (block);
    set (*a, "input", "6");
    set (*a, "output", "-1.5");
    set (*a, "upThreshold", "-40");
    set (*a, "upFloor", "-62");
    set (*a, "upMix", "70"); // an edit over the preset
    a->processSilence (block);

    const auto state = a->getState();
    ASSERT_GT (state.getSize(), 9u);

    auto b = e2e::loadPrepared (GetParam(), rate, block);
    ASSERT_NE (b, nullptr);
    b->setState (state);
    b->processSilence (block);

    for (const auto& id : e2e::parameterIds())
    {
        SCOPED_TRACE (id);
        EXPECT_NEAR (valueOf (*b, id.toRawUTF8()), valueOf (*a, id.toRawUTF8()), 1e-5f);
    }
    EXPECT_NEAR (valueOf (*b, "upMix"), hostNormalised (GetParam(), "upMix", 70.0f), 1e-3f);
    // VST3 hosts read the program back from the plug-in; an LV2 host only remembers
    // the preset it loaded itself.
    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (b->getCurrentProgram(), program);
    }

    // Both start from a fresh preparation and hear the same quiet tone.
    a->prepare (rate, block);
    b->prepare (rate, block);
    const auto tone = kqhost::makeTone (1000.0, -45.0, 1.0, rate, 2);
    const auto outA = a->render (tone);
    const auto outB = b->render (tone);
    ASSERT_EQ (outA.output.getNumSamples(), outB.output.getNumSamples());

    float worst = 0.0f;
    for (int ch = 0; ch < outA.output.getNumChannels(); ++ch)
        for (int i = 0; i < outA.output.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (outA.output.getSample (ch, i) - outB.output.getSample (ch, i)));
    EXPECT_LT (worst, 1e-6f);
}

// A state a host saved while the plug-in reported version 1.0.0 (the "Ghost Notes" program with
// edits: input +6 dB, threshold -12 dB, upMix 70 %, bypass on). Nothing in a state names the
// version the plug-in reports, so it loads and the built plug-in saves it back byte for byte.
TEST_P (HostState, StateSavedUnderTheEarlierVersionLoadsAndSavesBackUnchanged)
{
    const auto* name = GetParam() == Format::vst3 ? "state-1.0.0.vst3" : "state-1.0.0.lv2";
    const juce::File fixture (kqtest::sourceFile (std::string ("tests/e2e/fixtures/") + name).string());
    juce::MemoryBlock saved;
    ASSERT_TRUE (fixture.loadFileAsData (saved)) << fixture.getFullPathName();

    auto host = e2e::loadPrepared (GetParam());
    ASSERT_NE (host, nullptr);
    host->setState (saved);
    host->processSilence (host->getBlockSize());

    EXPECT_NEAR (valueOf (*host, "upMix"), hostNormalised (GetParam(), "upMix", 70.0f), 1e-3f);
    EXPECT_NEAR (valueOf (*host, "upRelease"), hostNormalised (GetParam(), "upRelease", 150.0f), 1e-3f);
    EXPECT_NEAR (valueOf (*host, "colour"), hostNormalised (GetParam(), "colour", 2.0f), 1e-3f);
    EXPECT_TRUE (host->getState() == saved);
}

// Each program chosen through the format's own mechanism (the VST3 program list, the
// LV2 presets) sets the preset's values.
TEST_P (HostState, ProgramsChosenThroughTheFormatSetThePresetValues)
{
    struct Expected
    {
        const char* name;
        float upRange, upRatio, upFocus, upRelease, upHpf, upMix, colour;
    };
    const Expected programs[] = {
        { "Snare Body", 9, 2.0f, 60, 1000, 120, 100, 0 },     { "Toms", 10, 2.0f, 70, 1000, 70, 100, 0 },
        { "Ghost Notes", 8, 2.5f, -60, 150, 120, 100, 2 },    { "Clean Guitar", 8, 2.0f, 40, 1000, 90, 100, 1 },
        { "Vocal", 6, 1.6f, 0, 1000, 100, 100, 1 },           { "Brass & Strings", 6, 1.8f, 20, 1000, 80, 100, 1 },
        { "Bass", 8, 2.0f, 50, 1000, 0, 100, 0 },             { "Drum Bus Parallel", 10, 3.0f, 40, 1000, 100, 45, 0 },
        { "Default", 8, 2.0f, 30, 1000, 90, 100, 1 },
    };

    auto host = e2e::loadPrepared (GetParam());
    ASSERT_NE (host, nullptr);
    ASSERT_EQ (host->getNumPrograms(), 9);
    for (const auto& name : host->getProgramNames())
        EXPECT_TRUE (name.isNotEmpty());

    for (const auto& p : programs)
    {
        SCOPED_TRACE (p.name);
        const int index = host->findProgram (p.name);
        ASSERT_GE (index, 0);
        ASSERT_TRUE (host->selectProgram (index));
        host->processSilence (host->getBlockSize());

        const std::pair<const char*, float> values[] = { { "upRange", p.upRange }, { "upRatio", p.upRatio },
                                                         { "upFocus", p.upFocus }, { "upRelease", p.upRelease },
                                                         { "upHpf", p.upHpf },     { "upMix", p.upMix },
                                                         { "colour", p.colour } };
        for (const auto& [id, plain] : values)
            EXPECT_NEAR (valueOf (*host, id), hostNormalised (GetParam(), id, plain), 1e-3f) << id;

        if (GetParam() == Format::vst3)
        {
            EXPECT_EQ (host->getCurrentProgram(), index);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostState, ::testing::Values (Format::vst3, Format::lv2), e2e::paramName);
