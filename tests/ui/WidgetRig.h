#pragma once

// Shared fixture pieces for the widget tests: a processor whose parameters the
// widgets attach to, a log of the gestures they open, simulated mouse events
// and headless rendering.

#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace widgetrig
{
// A processor with a parameter tree of the shapes the widgets attach to.
class RigProcessor : public juce::AudioProcessor
{
public:
    RigProcessor() : parameterTree (*this, nullptr, "RIG", layout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        using juce::ParameterID;
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        l.add (std::make_unique<juce::AudioParameterFloat> (ParameterID { "input", 1 }, "Input",
                                                            juce::NormalisableRange<float> (-24.0f, 24.0f, 0.1f), 0.0f),
               std::make_unique<juce::AudioParameterFloat> (ParameterID { "threshold", 1 }, "Threshold",
                                                            juce::NormalisableRange<float> (-30.0f, 0.0f, 0.1f), -12.0f),
               std::make_unique<juce::AudioParameterFloat> (ParameterID { "upRange", 1 }, "Up Range",
                                                            juce::NormalisableRange<float> (0.0f, 24.0f, 0.1f), 12.0f),
               std::make_unique<juce::AudioParameterChoice> (ParameterID { "colour", 1 }, "Character",
                                                             juce::StringArray { "Warm", "Neutral", "Bite" }, 1));
        return l;
    }

    const juce::String getName() const override { return "Rig"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::RangedAudioParameter& param (const juce::String& id) { return *parameterTree.getParameter (id); }

    juce::AudioProcessorValueTreeState parameterTree;
};

// Records what one parameter sees: "begin", "set <plain value>", "end".
class GestureLog : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureLog (juce::RangedAudioParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureLog() override { parameter.removeListener (this); }

    std::vector<std::string> events;

    int count (const std::string& prefix) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.rfind (prefix, 0) == 0 ? 1 : 0;
        return n;
    }

private:
    void parameterValueChanged (int, float newValue) override
    {
        events.push_back ("set " + juce::String (parameter.convertFrom0to1 (newValue), 2).toStdString());
    }
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }

    juce::RangedAudioParameter& parameter;
};

// A mouse event on c at pos, as the framework would deliver it.
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos,
                                 juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                 int clicks = 1, std::optional<juce::Point<float>> downPos = {}, bool dragged = false)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, pos, mods, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                             &c, &c, now, downPos.value_or (pos), now, clicks, dragged);
}

// A vertical drag from start by the given steps, the button held throughout.
inline void drag (juce::Component& c, juce::Point<float> start, std::initializer_list<float> dys,
                  juce::ModifierKeys extra = {})
{
    const auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | extra.getRawFlags());
    c.mouseDown (mouseAt (c, start, mods));
    auto pos = start;
    for (float dy : dys)
    {
        pos = pos.translated (0.0f, dy);
        c.mouseDrag (mouseAt (c, pos, mods, 1, start, true));
    }
    c.mouseUp (mouseAt (c, pos, extra, 1, start, true));
}

// Paints c (and its children) into a transparent ARGB image of its size.
inline juce::Image render (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

inline int countPixels (const juce::Image& image, juce::Rectangle<int> area, std::function<bool (juce::Colour)> test)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += test (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

inline int countColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour c)
{
    return countPixels (image, area, [c] (juce::Colour p) { return p == c; });
}

// Colours equal within a tolerance per channel (unpremultiplying rounds).
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance
        && std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
        && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
        && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
}

inline bool imagesEqual (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// Painters read the process-wide palette and typefaces: every widget test
// starts on the dark set, holds the typeface set as an editor would, and
// leaves both as it found them.
class WidgetTest : public ::testing::Test
{
protected:
    void SetUp() override { qm::col::setLight (false); }
    void TearDown() override
    {
        qm::col::setLight (false);
        fontWarmState.store (savedWarmState);
    }

    // Taken before the typeface set is made, which resets the state.
    const int savedWarmState = fontWarmState.load();
    juce::SharedResourcePointer<px04ui::Fonts> fonts;
};
} // namespace widgetrig
