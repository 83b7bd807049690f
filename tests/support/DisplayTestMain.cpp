#include "WarmFonts.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Test main for suites that put real windows on a display (run under xvfb-run).
// JUCE installs its X error handlers only for applications, and without them a
// harmless X error ends the process: so the process claims to be one.
namespace
{
struct DisplayTestApp : juce::JUCEApplicationBase
{
    const juce::String getApplicationName() override { return "kq display tests"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const juce::String&) override {}
    void shutdown() override {}
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override {}
    void suspended() override {}
    void resumed() override {}
    void unhandledException (const std::exception*, const juce::String&, int) override {}
};

juce::JUCEApplicationBase* makeApp() { return new DisplayTestApp(); }
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::JUCEApplicationBase::createInstance = &makeApp;
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    // A typeface warm-up that a test started may still be running; its last release of the
    // faces must come before the framework shuts down and frees what they are listed in.
    waitForWarmUp();
    return result;
}
