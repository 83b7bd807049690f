#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#if KQ_TEST_MAIN_WITH_FONTS
 #include "WarmFonts.h"
#endif

// The test process's main thread becomes JUCE's message thread for the whole run.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
#if KQ_TEST_MAIN_WITH_FONTS
    // A typeface warm-up that a test started may still be running; its last release of the
    // faces must come before the framework shuts down and frees what they are listed in.
    waitForWarmUp();
#endif
    return result;
}
