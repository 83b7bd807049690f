// The history display's double-click, with the mouse events coming from a real
// window through the framework's own mouse source, in the order it delivers them.
#include "ui/Display.h"

#include "tests/support/CaseName.h"
#include "tests/support/SetParameter.h"
#include "tests/ui/WidgetRig.h"

#include <gtest/gtest.h>

#include <ostream>

namespace
{
using namespace widgetrig;

// Every gesture closes before the next one opens.
::testing::AssertionResult gesturesAreFlat (const std::vector<std::string>& events)
{
    int depth = 0;
    for (const auto& e : events)
    {
        depth += e == "begin" ? 1 : (e == "end" ? -1 : 0);
        if (depth < 0 || depth > 1)
            return ::testing::AssertionFailure() << "nested or unmatched at \"" << e << "\"";
    }
    if (depth != 0)
        return ::testing::AssertionFailure() << "a gesture is left open";
    return ::testing::AssertionSuccess();
}

struct DoubleClickCase
{
    const char* description;
    const char* paramID;      // the parameter the double-click returns to its default
    float y;                  // where on the display, at x 200
    float wobble;             // how far the second press moves before its release
    const char* otherParamID;
};

void PrintTo (const DoubleClickCase& c, std::ostream* os) { *os << c.description; }

class DisplayDoubleClick : public WidgetTest, public ::testing::WithParamInterface<DoubleClickCase>
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        // A 410 x 270 display: its plot is (40, 10, 360, 240), the threshold line at -20 dB on y 140.
        display.setBounds (100, 100, 410, 270);
        display.inputParam = &processor.param ("input");
        display.thresholdParam = &processor.param ("threshold");
        display.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        display.setVisible (true);
        render (display); // lays out the plot the mouse zones use
        ASSERT_FALSE (display.plotArea.isEmpty());
    }

    void TearDown() override
    {
        display.removeFromDesktop();
        WidgetTest::TearDown();
    }

    // One event from the window system at a point of the display, the left
    // button held when `down`; quick steps, so that the framework counts clicks.
    // (A move of 2 px stays below what it takes for a drag to cancel the double-click.)
    void send (juce::Point<float> at, bool down)
    {
        time += 30;
        display.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                                             down ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys(),
                                             juce::MouseInputSource::defaultPressure,
                                             juce::MouseInputSource::defaultOrientation, time);
    }

    float plain (const char* id)
    {
        auto& p = processor.param (id);
        return p.convertFrom0to1 (p.getValue());
    }

    RigProcessor processor;
    px04ui::Display display;
    juce::int64 time = juce::Time::currentTimeMillis();
};

TEST_P (DisplayDoubleClick, ResetsToTheDefaultInGesturesThatNeverNest)
{
    const auto& c = GetParam();
    ASSERT_NE (display.getPeer(), nullptr);
    setInOneGesture (processor.param (c.paramID), c.paramID == juce::String ("input") ? 7.0f : -20.0f);
    const float otherBefore = plain (c.otherParamID);

    GestureLog log (processor.param (c.paramID));
    GestureLog other (processor.param (c.otherParamID));
    const juce::Point<float> at (200.0f, c.y);
    send (at, false);
    send (at, true);
    send (at, false);
    send (at, true);
    send (at.translated (0.0f, c.wobble), true);
    send (at.translated (0.0f, c.wobble), false);

    auto& p = processor.param (c.paramID);
    EXPECT_FLOAT_EQ (p.getValue(), p.getDefaultValue());
    EXPECT_TRUE (gesturesAreFlat (log.events)) << ::testing::PrintToString (log.events);
    ASSERT_GE (log.events.size(), 3u);
    EXPECT_EQ (log.events.back(), "end") << "the reset is a gesture of its own, last";
    EXPECT_EQ (log.events[log.events.size() - 3], "begin");
    EXPECT_TRUE (other.events.empty());
    EXPECT_FLOAT_EQ (plain (c.otherParamID), otherBefore);
    EXPECT_FALSE (display.draggingDrive);
    EXPECT_FALSE (display.draggingThreshold);
}

const DoubleClickCase doubleClickCases[] = {
    { "A double-click in the plot returns the input to 0 dB", "input", 200.0f, 0.0f, "threshold" },
    { "A double-click in the plot whose second press drags a little returns the input to 0 dB", "input", 200.0f,
      2.0f, "threshold" },
    { "A double-click on the threshold line returns it to its default", "threshold", 140.0f, 0.0f, "input" },
    { "A double-click on the threshold line whose second press drags a little returns it to its default",
      "threshold", 140.0f, 2.0f, "input" },
};

INSTANTIATE_TEST_SUITE_P (MouseSource, DisplayDoubleClick, ::testing::ValuesIn (doubleClickCases),
                          [] (const auto& p) { return kqtest::caseName (p.param.description); });
} // namespace
