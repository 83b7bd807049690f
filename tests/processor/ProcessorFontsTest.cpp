#include "processor/PluginProcessor.h"

#include "tests/support/HeldWarmUps.h"
#include "tests/support/ProcessorProbe.h"
#include "tests/support/WarmFonts.h"

#include <gtest/gtest.h>

#include <chrono>


namespace
{
using kqtest::ProcessorProbe;
using FontSetHolder = juce::SharedResourcePointer<px04ui::Fonts>;

bool fontSetAlive() { return FontSetHolder::getSharedObjectWithoutCreating().has_value(); }

// Instances share the process-wide typeface set; each test starts with no set
// alive and no warm-up running.
class ProcessorFontsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (waitForWarmUp(), 1);
        ASSERT_FALSE (fontSetAlive());
    }
};

TEST_F (ProcessorFontsTest, InstanceHoldsTheSetAndItsDestructorOutwaitsTheWarmUp)
{
    auto processor = std::make_unique<PX04AudioProcessor>();
    ASSERT_NE (ProcessorProbe::sharedFonts (*processor), nullptr);
    EXPECT_TRUE (fontSetAlive());
    EXPECT_NE (fontWarmState.load(), 0) << "the new set's warm-up was started";

    // Closed at once: the destructor waits for the running warm-up, and by the
    // time it returns the job has released the set, so nothing of the
    // typefaces is left to a thread the host does not know about. Its wait is
    // capped at 3 s; only a machine slowed down far beyond normal (a sanitizer
    // build under load) lets a warm-up run that long, and then the cap is what
    // ends the wait.
    const auto start = std::chrono::steady_clock::now();
    processor.reset();
    if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds (2900))
    {
        EXPECT_NE (fontWarmState.load(), 1);
        EXPECT_FALSE (fontSetAlive());
    }
}

// A job that has marked the set warm still holds it, and its release may be
// the last: the destructor waits for the job itself, not only for the mark.
TEST_F (ProcessorFontsTest, DestructorOutwaitsAJobThatHasMarkedTheSetWarm)
{
    // Held for a second at most, well inside the destructor's 3 s allowance.
    HeldWarmUps held (std::chrono::seconds (1));
    auto processor = std::make_unique<PX04AudioProcessor>();
    ASSERT_TRUE (held.waitForArrivals (1));
    ASSERT_EQ (fontWarmState.load(), 2);

    processor.reset();
    EXPECT_EQ (held.left(), 1) << "the destructor returned while the job still ran";
    EXPECT_FALSE (px04ui::warmUpRunning());
    EXPECT_FALSE (fontSetAlive());
}

TEST_F (ProcessorFontsTest, SecondInstanceStartsNoWarmUpAndALaterOneStartsANewOne)
{
    auto first = std::make_unique<PX04AudioProcessor>();
    EXPECT_EQ (waitForWarmUp(), 2);

    {
        PX04AudioProcessor second;
        EXPECT_EQ (fontWarmState.load(), 2) << "the live set is already warm";
        EXPECT_EQ (&**ProcessorProbe::sharedFonts (second), &**ProcessorProbe::sharedFonts (*first));
    }
    EXPECT_TRUE (fontSetAlive()) << "the first instance still holds the set";

    first.reset();
    EXPECT_FALSE (fontSetAlive());

    PX04AudioProcessor reopened;
    EXPECT_NE (fontWarmState.load(), 0) << "a new set, warmed again";
    EXPECT_EQ (waitForWarmUp(), 2);
}
} // namespace
