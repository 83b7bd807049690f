/*
 * Tests the rotary knob wired to the "upRange" parameter through a slider attachment. Plain drags
 * set the value from the net vertical distance since mouse-down and stop at the range ends. Shift
 * switches to a slower velocity drag. Each drag or double-click makes one begin/end gesture pair
 * on the parameter. The value box sits below the knob in the panel's font and colours, and the
 * bipolar flag changes a published property but not the drawing. The fixture builds the knob the
 * way the editor does and unwinds that wiring in its destructor.
 */
#include "WidgetRig.h"

#include "ui/Knob.h"
#include "ui/Look.h"

namespace
{
using namespace widgetrig;

// A knob on the "upRange" parameter (0..24 dB, default 8), wired as the
// editor wires it: slider attachment and double-click return to the default.
class KnobTest : public WidgetTest
{
protected:
    KnobTest()
    {
        knob.setLookAndFeel (&look);
        knob.setBounds (0, 0, 90, 110);
        // The attachment gives the knob the parameter's plain range and keeps the two in sync both
        // ways, so setPlain moves the knob and a drag moves the parameter.
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            processor.parameterTree, "upRange", knob);
        auto& p = processor.param ("upRange");
        // The slider works in plain units, but getDefaultValue is normalised, so it is converted
        // back: a double-click then lands on 8 dB rather than on the 0..1 default.
        knob.setDoubleClickReturnValue (true, p.convertFrom0to1 (p.getDefaultValue()));
    }
    ~KnobTest() override
    {
        // The attachment is dropped first so nothing is pushed to the parameter while the knob is
        // still being taken down.
        attachment.reset();
        knob.setLookAndFeel (nullptr);
    }

    void setPlain (float v)
    {
        auto& p = processor.param ("upRange");
        // setValueNotifyingHost takes a normalised value. The attachment then carries the change
        // to the knob, so each case starts from a known knob position.
        p.setValueNotifyingHost (p.convertTo0to1 (v));
    }
    float plain() { auto& p = processor.param ("upRange"); return p.convertFrom0to1 (p.getValue()); }

    RigProcessor processor;
    px04ui::Look look;
    px04ui::Knob knob { false, "Range" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
};

TEST_F (KnobTest, PlainDragFollowsDistanceFromMouseDownAndStopsAtTheEnds)
{
    // steps are successive vertical mouse offsets. The cases show a full 0..24 dB sweep takes 220
    // px: 110 px up from 0 gives 12, and 55 px down from 24 gives 24 - 24 * 55 / 220 = 18.
    struct Case { float start; std::initializer_list<float> steps; float expected; };
    const Case cases[] = {
        { 0.0f,  { -110.0f },               12.0f },   // 110 px up: half of the travel
        { 0.0f,  { -50.0f, -30.0f, -30.0f }, 12.0f },  // absolute: the path doesn't matter
        { 24.0f, { 55.0f },                 18.0f },   // down lowers it
        { 12.0f, { -400.0f },               24.0f },   // stops at the top, never wraps
        { 12.0f, { 400.0f },                 0.0f },   // and at the bottom
        { 12.0f, { -400.0f, 200.0f },       24.0f },   // the net distance counts: still past the top
    };
    for (const auto& c : cases)
    {
        setPlain (c.start);
        drag (knob, { 45.0f, 40.0f }, c.steps);
        EXPECT_NEAR (plain(), c.expected, 0.051f) << "from " << c.start;
    }
}

TEST_F (KnobTest, ShiftDragIsAFineVelocityDrag)
{
    setPlain (0.0f);
    // Eleven 10 px steps make the same 110 px as the first plain case, so without Shift this
    // reaches 12.
    drag (knob, { 45.0f, 40.0f }, { -10.0f, -10.0f, -10.0f, -10.0f, -10.0f, -10.0f, -10.0f, -10.0f, -10.0f, -10.0f, -10.0f });
    const float fine = plain();

    setPlain (0.0f);
    drag (knob, { 45.0f, 40.0f }, { -10.0f, -10.0f, -10.0f, -10.0f, -10.0f, -10.0f, -10.0f, -10.0f, -10.0f, -10.0f, -10.0f },
          juce::ModifierKeys::shiftModifier);
    const float shifted = plain();

    EXPECT_NEAR (fine, 12.0f, 0.051f);
    EXPECT_GT (shifted, 0.0f);
    // Under half of the plain result means Shift moved the knob less than 6 dB over the same 110
    // px.
    EXPECT_LT (shifted, fine / 2.0f) << "Shift must move it much less than a plain drag";
}

TEST_F (KnobTest, EveryDragAndDoubleClickIsOneGesture)
{
    setPlain (3.0f);
    GestureLog log (processor.param ("upRange"));

    drag (knob, { 45.0f, 40.0f }, { -11.0f, -11.0f, -11.0f });
    EXPECT_EQ (log.count ("begin"), 1);
    EXPECT_EQ (log.count ("end"), 1);
    EXPECT_EQ (log.events.front(), "begin");
    EXPECT_EQ (log.events.back(), "end");
    // Three 11 px steps are 33 px up. At 24 dB per 220 px that adds 3.6, so 3 becomes 6.6.
    EXPECT_NEAR (plain(), 3.0f + 24.0f * 33.0f / 220.0f, 0.051f);

    log.events.clear();
    const auto at = juce::Point<float> (45.0f, 40.0f);
    // A full double-click in event order: a single click, then a second mouse-down with a click
    // count of 2, the double-click callback, and the second mouse-up. Begins and ends must still
    // pair up around it.
    knob.mouseDown (mouseAt (knob, at));
    knob.mouseUp (mouseAt (knob, at, {}));
    knob.mouseDown (mouseAt (knob, at, juce::ModifierKeys::leftButtonModifier, 2));
    knob.mouseDoubleClick (mouseAt (knob, at, juce::ModifierKeys::leftButtonModifier, 2));
    knob.mouseUp (mouseAt (knob, at, {}, 2));
    EXPECT_FLOAT_EQ (plain(), 8.0f) << "double-click returns to the default";
    EXPECT_EQ (log.events.back(), "end");
    EXPECT_EQ (log.count ("begin"), log.count ("end"));
    // The value is written exactly once, so the return to the default is not set again by the
    // mouse-up.
    EXPECT_EQ (log.count ("set 8.00"), 1);
}

TEST_F (KnobTest, ValueBoxIsEditableBelowTheKnobInTheLookOfThePanel)
{
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_TRUE (knob.isTextBoxEditable());
    EXPECT_EQ (knob.getTextBoxWidth(), 86);
    EXPECT_EQ (knob.getTextBoxHeight(), 24);

    juce::Label* box = nullptr;
    // Only the value box is expected to be a Label among the knob's children. If more than one
    // were found, the last would be checked.
    for (auto* child : knob.getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child))
            box = l;
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getBottom(), knob.getHeight());
    EXPECT_EQ (box->getHeight(), 24);
    EXPECT_EQ (box->getFont(), px04ui::mono (13.0f, false));
    EXPECT_EQ (box->getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (box->findColour (juce::Label::textColourId), px04ui::colours::dim);
    EXPECT_EQ (box->findColour (juce::Label::outlineWhenEditingColourId), px04ui::colours::orange);
    EXPECT_EQ (box->findColour (juce::Label::backgroundWhenEditingColourId), px04ui::colours::well);
}

TEST_F (KnobTest, BipolarIsPublishedButDrawsAlike)
{
    // The bipolar flag is exposed as the "bipolar" component property. The two knobs differ only
    // in that flag, so identical renders show painting ignores it.
    px04ui::Knob plainKnob (false, "a"), bipolarKnob (true, "a");
    EXPECT_FALSE ((bool) plainKnob.getProperties()["bipolar"]);
    EXPECT_TRUE ((bool) bipolarKnob.getProperties()["bipolar"]);

    for (auto* k : { &plainKnob, &bipolarKnob })
    {
        k->setLookAndFeel (&look);
        k->setRange (-24.0, 24.0);
        k->setValue (6.0);
        k->setBounds (0, 0, 90, 110);
    }
    EXPECT_TRUE (imagesEqual (render (plainKnob), render (bipolarKnob)));
    plainKnob.setLookAndFeel (nullptr);
    bipolarKnob.setLookAndFeel (nullptr);
}
} // namespace
