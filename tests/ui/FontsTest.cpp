#include "ui/Fonts.h"

#include "tests/support/CaseName.h"
#include "tests/support/HeldWarmUps.h"
#include "tests/support/WarmFonts.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using FontSetHolder = juce::SharedResourcePointer<px04ui::Fonts>;

bool fontSetAlive()
{
    return FontSetHolder::getSharedObjectWithoutCreating().has_value();
}

// The typeface set, the warm state and the preload report are process-wide:
// each test starts from "no warm-up running, preload not done" and leaves no
// warm-up running behind it.
class FontsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (waitForWarmUp(), 1);
        preloadStarted.store (false);
        const juce::SpinLock::ScopedLockType lock (preloadLock);
        preloadResult = {};
    }

    void TearDown() override { EXPECT_NE (waitForWarmUp(), 1); }

    static juce::String report()
    {
        const juce::SpinLock::ScopedLockType lock (preloadLock);
        return preloadResult;
    }
};

TEST_F (FontsTest, SlotsShareTheTwoEmbeddedFaces)
{
    FontSetHolder fonts;
    const auto& f = fonts->faces;
    ASSERT_NE (f[0], nullptr);
    ASSERT_NE (f[2], nullptr);
    EXPECT_EQ (f[0]->getStyle(), "Regular");
    EXPECT_EQ (f[2]->getStyle(), "Bold");
    EXPECT_EQ (f[1], f[0]);
    EXPECT_EQ (f[3], f[0]);
    EXPECT_EQ (f[4], f[2]);
}

TEST_F (FontsTest, SansPicksTheSlotByWeightAndAppliesHeightAndTracking)
{
    FontSetHolder fonts;
    struct Case { int weight; int slot; float tracking; };
    const Case cases[] = { { -1, 0, 0.0f }, { 0, 0, 0.08f }, { 1, 1, 0.0f }, { 2, 2, 0.04f }, { 3, 2, 0.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.weight);
        const auto font = px04ui::sans (13.5f, c.weight, c.tracking);
        EXPECT_EQ (font.getTypefacePtr(), fonts->faces[(size_t) c.slot]);
        EXPECT_FLOAT_EQ (font.getHeight(), 13.5f);
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), c.tracking);
    }
}

TEST_F (FontsTest, MonoIgnoresItsThirdArgument)
{
    FontSetHolder fonts;
    for (const bool bold : { false, true })
    {
        const auto plain = px04ui::mono (12.0f, bold, 0.0f);
        const auto other = px04ui::mono (12.0f, bold, 5.0f);
        EXPECT_EQ (plain.getTypefacePtr(), fonts->faces[bold ? 4u : 3u]);
        EXPECT_EQ (other.getTypefacePtr(), plain.getTypefacePtr());
        EXPECT_FLOAT_EQ (other.getExtraKerningFactor(), 0.0f);
        EXPECT_FLOAT_EQ (other.getHeight(), 12.0f);
    }
}

// With no holder alive the helpers make a set for the call: the face they hand
// out must come from a set that was alive while they took it.
TEST_F (FontsTest, HelpersWithoutAHolderStillReturnTheEmbeddedFaces)
{
    ASSERT_FALSE (fontSetAlive());
    const auto regular = px04ui::sans (12.0f, 0, 0.0f);
    const auto bold = px04ui::mono (12.0f, true);
    EXPECT_FALSE (fontSetAlive());
    ASSERT_NE (regular.getTypefacePtr(), nullptr);
    ASSERT_NE (bold.getTypefacePtr(), nullptr);
    EXPECT_EQ (regular.getTypefacePtr()->getName(), "ZORV Panel Cn");
    EXPECT_EQ (regular.getTypefacePtr()->getStyle(), "Regular");
    EXPECT_EQ (bold.getTypefacePtr()->getStyle(), "Bold");
}

TEST_F (FontsTest, HelpersLeaveTheStateOfALiveSetAlone)
{
    FontSetHolder fonts;
    fontWarmState.store (2);
    px04ui::sans (10.0f, 1, 0.0f);
    px04ui::mono (10.0f, false);
    EXPECT_EQ (fontWarmState.load(), 2);
}

TEST_F (FontsTest, FirstWarmUpRunsThePreloadOnceAndMarksTheSetWarm)
{
    std::optional<FontSetHolder> processor (std::in_place);
    EXPECT_EQ (fontWarmState.load(), 0);

    px04ui::warmFontsAsync();
    EXPECT_NE (fontWarmState.load(), 0);
    EXPECT_EQ (waitForWarmUp(), 2);
    EXPECT_TRUE (preloadStarted.load());

    // None of the three frameworks exists here; each entry still reports.
    const auto text = report();
    const juce::String expected ("WritingToolsUI not found, WritingTools not found, WritingTools not found");
    if (juce::SystemStats::getOperatingSystemType() == juce::SystemStats::Linux)
    {
        EXPECT_EQ (text, expected);
    }
    EXPECT_EQ (juce::StringArray::fromTokens (text, ",", "").size(), 3);

    // A second instance while the set lives: nothing new starts.
    std::optional<FontSetHolder> secondInstance (std::in_place);
    px04ui::warmFontsAsync();
    EXPECT_EQ (fontWarmState.load(), 2);

    // Every holder gone, then a new instance: a new set needing a new warm-up,
    // which draws again but keeps the first preload report.
    {
        const juce::SpinLock::ScopedLockType lock (preloadLock);
        preloadResult = "first report";
    }
    processor.reset();
    secondInstance.reset();
    ASSERT_FALSE (fontSetAlive());

    FontSetHolder reopened;
    EXPECT_EQ (fontWarmState.load(), 0);
    px04ui::warmFontsAsync();
    EXPECT_EQ (waitForWarmUp(), 2);
    EXPECT_EQ (report(), "first report");
}

// The job's hold on the set is taken before warmFontsAsync returns, so the
// caller may let go at once without the set dying under the running job (and
// without a fresh set resetting the state behind it).
TEST_F (FontsTest, WarmUpKeepsTheSetAliveAfterEveryOtherHolderLetsGo)
{
    {
        // The job blocks on the report lock after its preload.
        const juce::SpinLock::ScopedLockType lock (preloadLock);
        {
            FontSetHolder only;
            ASSERT_EQ (fontWarmState.load(), 0);
            px04ui::warmFontsAsync();
        }
        EXPECT_EQ (fontWarmState.load(), 1);
        EXPECT_TRUE (fontSetAlive());
    }

    EXPECT_EQ (waitForWarmUp(), 2);
    EXPECT_FALSE (fontSetAlive());
}
// A job marks its set warm while it still holds the set. An instance that
// opens as the job finishes therefore finds that set, warm, and starts no
// second warm-up, which the finishing job could otherwise mark warm early.
TEST_F (FontsTest, AnInstanceOpeningWhileAWarmUpFinishesSharesTheWarmSet)
{
    HeldWarmUps held;
    {
        FontSetHolder first;
        px04ui::warmFontsAsync();
    }
    ASSERT_TRUE (held.waitForArrivals (1)) << "the job reached the end of its work";

    FontSetHolder second;
    px04ui::warmFontsAsync();
    EXPECT_EQ (fontWarmState.load(), 2) << "the set is warm: nothing starts";

    held.letGo();
    EXPECT_EQ (waitForWarmUp(), 2);
    EXPECT_EQ (held.arrived(), 1) << "one warm-up ran";
    EXPECT_TRUE (fontSetAlive());
}

// The warm-up runs while the editor may already paint text on the message
// thread. Both sides churning many glyph sizes used to free glyph data under
// the other's feet (a crash now and then); the warm-up draws without the
// framework's shared glyph cache.
TEST_F (FontsTest, WarmUpAndMessageThreadPaintingRunTogether)
{
    juce::Image image (juce::Image::ARGB, 400, 40, true);
    for (int round = 0; round < 12; ++round)
    {
        FontSetHolder fonts;
        ASSERT_EQ (fontWarmState.load(), 0);
        px04ui::warmFontsAsync();
        float h = 6.0f;
        while (fontWarmState.load() == 1)
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            g.setFont (px04ui::sans (h, round % 3, 0.0f));
            g.drawText ("ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 abcdefghijklmnopqrstuvwxyz", image.getBounds(),
                        juce::Justification::centredLeft, false);
            h = h > 30.0f ? 6.0f : h + 0.25f;
        }
        // The job marks the set warm a moment before it lets go of it; the next round's set is
        // a new one only once the job has let go.
        EXPECT_EQ (waitForWarmUp(), 2);
    }
}
} // namespace

// A program that ends while a warm-up job runs waits for the job: the framework's text
// statics the job draws with go away in the program's exit handlers.
TEST (FontsAtExit, ProgramEndingDuringAWarmUpWaitsForTheJob)
{
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (KQ_WARMUP_AT_EXIT));
    const auto output = child.readAllProcessOutput();
    EXPECT_EQ (child.getExitCode(), 0u);
    EXPECT_EQ (output, "main returns\nwarm-up job finished\n");
}

namespace
{
// A process may end with exit() while a warm-up runs: a host that never deletes its instances,
// a plug-in scanner that makes one, reads its state and ends within milliseconds. Each case runs
// the program many times, the moment of exit() moved on a little each run, so that a job touching
// what the exit handlers have freed shows (a sanitizer report, or a crash).
struct ExitCase
{
    const char* what;
    const char* mode;
    int runs;
    int step; // the program's delay argument grows by this much each run
};

void PrintTo (const ExitCase& c, std::ostream* os) { *os << c.what; }

class FontsAtExitCases : public ::testing::TestWithParam<ExitCase> {};

TEST_P (FontsAtExitCases, ProgramEndsCleanly)
{
    const auto& c = GetParam();
    for (int run = 0; run < c.runs; ++run)
    {
        SCOPED_TRACE ("run " + std::to_string (run));
        juce::ChildProcess child;
        ASSERT_TRUE (child.start (juce::StringArray { KQ_WARMUP_EXIT_CASES, c.mode, juce::String (run * c.step) }));
        const auto output = child.readAllProcessOutput();
        ASSERT_EQ (child.getExitCode(), 0u) << output;
        ASSERT_EQ (output, "exit\n");
    }
}

INSTANTIATE_TEST_SUITE_P (
    Moments, FontsAtExitCases,
    ::testing::Values (ExitCase { "instance alive, exit() at any point of the warm-up", "alive", 10, 30 },
                       ExitCase { "instance deleted just before exit()", "deleted", 3, 0 },
                       ExitCase { "exit() while the job draws its first typeface", "first", 10, 300 }),
    kqtest::NamedByWhat {});
} // namespace

#if defined(__linux__)
// The guard that stops a running job at exit is made when the first job starts. Exit runs its
// handlers in the reverse order of their registration, so a static that the job made itself would
// be destroyed before the guard could stop the job: the job must find all it uses already made.
TEST (FontsAtExit, WarmUpMakesNoStaticThatExitDestroys)
{
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { KQ_WARMUP_EXIT_CASES, "handlers" }));
    const auto output = child.readAllProcessOutput();
    EXPECT_EQ (child.getExitCode(), 0u);
    EXPECT_EQ (output, "exit handlers registered by the warm-up: 0\n");
}
#endif
