/*
 * Checks the processor's nine programs. Program 0 is "Default", and program n applies row n-1 of
 * upPresets, writing seven parameters through the host-facing path. The tests cover names, which
 * parameters a program touches, the table's values, refusal of the current or an out-of-range
 * program, clamping in applyUpPreset, that upPreset is stored before any parameter moves, and that
 * a program chosen on the message thread is one undo step made of seven host gestures.
 */
#include <gtest/gtest.h>

#include "processor/ParamUndo.h"
#include "tests/support/HostGestures.h"
#include "processor/PluginProcessor.h"

#include <map>
#include <string>

namespace
{

// Every program writes the presetIds, and it must leave each of the untouchedIds at whatever value
// it held.
const char* const presetIds[] = { "upRange", "upRatio", "upFocus", "upRelease", "upHpf", "upMix", "colour" };
const char* const untouchedIds[] = { "input", "output", "upThreshold", "upFloor", "threshold", "bypass" };

float raw (PX04AudioProcessor& p, const char* id)
{
    // Returns the plain value the tree holds, in the parameter's own units, not its 0..1 form.
    return p.parameterTree.getRawParameterValue (id)->load();
}

void setRaw (PX04AudioProcessor& p, const char* id, float value)
{
    auto* param = p.parameterTree.getParameter (id);
    // The plain value goes through the parameter's range to 0..1, as a host would send it.
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Moves everything a program may or may not touch away from its default.
void setEverythingAside (PX04AudioProcessor& p)
{
    // Covers both lists, so any write a program makes, or fails to make, shows up as a change from
    // these values.
    const std::map<std::string, float> values { { "input", 4 }, { "output", -3 }, { "upThreshold", -40 },
                                                { "upFloor", -66 }, { "threshold", -9 }, { "upRange", 20 },
                                                { "upRatio", 3.5f }, { "upFocus", -90 }, { "upRelease", 33 },
                                                { "upHpf", 250 }, { "upMix", 10 }, { "colour", 2 } };
    for (const auto& [id, v] : values)
        setRaw (p, id.c_str(), v);
}

void runPosted()
{
    // Runs the message loop for up to 20 ms so that messages the processor posted, such as the
    // undo recording, get delivered.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

} // namespace

TEST (Programs, NamesAndCount)
{
    PX04AudioProcessor p;
    ASSERT_EQ (p.getNumPrograms(), 9);

    // An index below zero reads as the first name, and one past the end reads as empty.
    const std::pair<int, const char*> names[] = { { -1, "Default" }, { 0, "Default" }, { 1, "Snare Body" },
                                                  { 3, "Ghost Notes" }, { 6, "Brass & Strings" },
                                                  { 8, "Drum Bus Parallel" }, { 9, "" } };
    for (const auto& [index, name] : names)
        EXPECT_EQ (p.getProgramName (index), juce::String (name)) << index;

    for (int i = 0; i < p.getNumPrograms(); ++i) // hosts reject nameless programs
        EXPECT_TRUE (p.getProgramName (i).isNotEmpty()) << i;

    // Renaming is ignored: program 2 keeps "Toms".
    p.changeProgramName (2, "Mine");
    EXPECT_EQ (p.getProgramName (2), juce::String ("Toms"));
}

// Every program sets exactly its seven values and leaves the rest alone.
TEST (Programs, EachProgramSetsItsSevenValuesOnly)
{
    for (int program = 0; program < 9; ++program)
    {
        SCOPED_TRACE (program);
        PX04AudioProcessor p;
        setEverythingAside (p);
        std::map<std::string, float> before;
        for (auto* id : untouchedIds)
            before[id] = raw (p, id);

        // A fresh processor already stands on program 0, and choosing the current program does
        // nothing, so program 1 is chosen first.
        if (program == 0)
            p.setCurrentProgram (1); // leave "Default" first, so choosing it is a change
        p.setCurrentProgram (program);

        EXPECT_EQ (p.getCurrentProgram(), program);
        // upPreset is always program minus one, so "Default" gives -1 and program 3 gives row 2.
        EXPECT_EQ (p.upPreset.load(), program - 1);

        for (auto* id : presetIds)
        {
            auto* param = p.parameterTree.getParameter (id);
            if (program == 0)
            {
                // "Default" returns each of the seven parameters to its default rather than to a
                // table row; the comparison is made in 0..1 form.
                EXPECT_FLOAT_EQ (param->getValue(), param->getDefaultValue()) << id;
                continue;
            }
            // colour is an integer in the row, so it is cast to compare with the raw float.
            const auto& row = PX04AudioProcessor::upPresets[(size_t) program - 1];
            const std::map<std::string, float> expected { { "upRange", row.upRange }, { "upRatio", row.upRatio },
                                                          { "upFocus", row.upFocus }, { "upRelease", row.upRelease },
                                                          { "upHpf", row.upHpf }, { "upMix", row.upMix },
                                                          { "colour", (float) row.colour } };
            // The tolerance absorbs rounding from the plain-to-normalised-to-plain round trip.
            EXPECT_NEAR (raw (p, id), expected.at (id), 1e-4f) << id;
        }
        for (auto* id : untouchedIds)
            EXPECT_EQ (raw (p, id), before[id]) << id;
    }
}

TEST (Programs, TableRowsAsPublished)
{
    const auto& t = PX04AudioProcessor::upPresets;
    // Only "Ghost Notes" has a fixed release, with the Bite character.
    for (size_t i = 0; i < t.size(); ++i)
        EXPECT_EQ (t[i].upRelease, i == 2 ? 150.0f : 1000.0f) << t[i].name;
    EXPECT_EQ (t[2].colour, 2);
    EXPECT_EQ (t[7].upMix, 45.0f);
    EXPECT_EQ (t[6].upHpf, 0.0f);
}

TEST (Programs, SelectingTheCurrentOrAnInvalidProgramDoesNothing)
{
    PX04AudioProcessor p;
    p.setCurrentProgram (4);
    setRaw (p, "upRange", 17); // an edit after the preset

    // 4 is the current program, and 9, -1 and 100 fall outside 0..8. None of them changes upRange
    // or the current program.
    for (int program : { 4, 9, -1, 100 })
    {
        SCOPED_TRACE (program);
        p.setCurrentProgram (program);
        EXPECT_FLOAT_EQ (raw (p, "upRange"), 17.0f);
        EXPECT_EQ (p.getCurrentProgram(), 4);
    }
}

TEST (Programs, PresetIndexOutsideTheTableIsHeldToIt)
{
    PX04AudioProcessor p;
    // 12 is held to the last row, 7, whose upMix is 45. Then -9 is held to -1, meaning no preset,
    // and upMix reads 100.
    p.applyUpPreset (12);
    EXPECT_EQ (p.upPreset.load(), 7);
    EXPECT_FLOAT_EQ (raw (p, "upMix"), 45.0f);
    p.applyUpPreset (-9);
    EXPECT_EQ (p.upPreset.load(), -1);
    EXPECT_FLOAT_EQ (raw (p, "upMix"), 100.0f);
}

TEST (Programs, PresetIsStoredBeforeAnyParameterMoves)
{
    PX04AudioProcessor p;
    struct Watch : juce::AudioProcessorParameter::Listener
    {
        PX04AudioProcessor& p;
        int seen = -100;
        explicit Watch (PX04AudioProcessor& proc) : p (proc) {}
        // Records upPreset only at the first change of the watched parameter; -100 marks "not seen
        // yet".
        void parameterValueChanged (int, float) override { if (seen == -100) seen = p.upPreset.load(); }
        void parameterGestureChanged (int, bool) override {}
    } watch { p };
    p.parameterTree.getParameter ("upRange")->addListener (&watch);
    p.setCurrentProgram (2);
    p.parameterTree.getParameter ("upRange")->removeListener (&watch);
    // Program 2 uses row 1, so upPreset must already read 1 when upRange first moves.
    EXPECT_EQ (watch.seen, 1);
}

// A preset chosen on the message thread is one undo step; the host sees each of the
// seven parameters inside its own gesture.
TEST (Programs, PresetIsOneUndoStepAndSevenHostGestures)
{
    PX04AudioProcessor p;
    ASSERT_NE (p.paramUndo, nullptr);
    HostGestures host;
    p.addListener (&host);
    // upRange is moved away first so that undo can be seen returning it to 20. This edit sits
    // outside any gesture and records no step of its own, as canUndo turning false after one undo
    // shows.
    setRaw (p, "upRange", 20);

    p.setCurrentProgram (3); // "Ghost Notes"
    EXPECT_EQ (host.begins, 7);
    EXPECT_EQ (host.ends, 7);
    // The undo step exists only after the posted messages have run.
    runPosted();

    auto& history = p.paramUndo->undoManager;
    // One undo brings back every value from before the preset: upRange 20, release 1000 and colour
    // 1.
    ASSERT_TRUE (history.undo());
    EXPECT_FLOAT_EQ (raw (p, "upRange"), 20.0f);
    EXPECT_FLOAT_EQ (raw (p, "upRelease"), 1000.0f);
    EXPECT_FLOAT_EQ (raw (p, "colour"), 1.0f);
    EXPECT_FALSE (history.canUndo());

    ASSERT_TRUE (history.redo());
    // Redo reapplies "Ghost Notes": upRange 8, release 150, colour 2.
    EXPECT_FLOAT_EQ (raw (p, "upRange"), 8.0f);
    EXPECT_FLOAT_EQ (raw (p, "upRelease"), 150.0f);
    EXPECT_FLOAT_EQ (raw (p, "colour"), 2.0f);
    p.removeListener (&host);
}
