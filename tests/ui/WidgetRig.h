#pragma once

// Shared fixture pieces for the widget tests: a processor whose parameters the
// widgets attach to, a log of the gestures they open, simulated mouse events
// and headless rendering.

#include "processor/PluginProcessor.h"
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
// The plug-in's processor: the widgets attach to its parameter tree as in the editor.
class RigProcessor : public PX04AudioProcessor
{
public:
    juce::RangedAudioParameter& param (const juce::String& id) { return *parameterTree.getParameter (id); }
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

// Translucent pixels are stored premultiplied, so their colour comes back
// rounded: compare the alpha exactly and the colour closely.
inline bool sameTranslucent (juce::Colour actual, juce::Colour expected)
{
    const auto close = [] (int a, int b) { return std::abs (a - b) <= 6; };
    return actual.getAlpha() == expected.getAlpha() && close (actual.getRed(), expected.getRed())
        && close (actual.getGreen(), expected.getGreen()) && close (actual.getBlue(), expected.getBlue());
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
    void TearDown() override { qm::col::setLight (false); }

    // Runs after the derived fixture's processor is gone, and with it any
    // warm-up it started.
    ~WidgetTest() override { fontWarmState.store (savedWarmState); }

    // Taken before the typeface set is made, which resets the state.
    const int savedWarmState = fontWarmState.load();
    juce::SharedResourcePointer<px04ui::Fonts> fonts;
};
} // namespace widgetrig
