#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Moves the display's pointer and reports the move to the component's window,
// as the window system would, then lets the repaints run. False when the
// component has no window or its hover state doesn't follow the pointer.
inline bool moveMouseTo (juce::Component& c, juce::Point<int> screenPos)
{
    auto* peer = c.getPeer();
    if (peer == nullptr)
        return false;
    juce::Desktop::setMousePosition (screenPos);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                            peer->globalToLocal (screenPos.toFloat()), juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    return c.isMouseOver (true) == c.getScreenBounds().contains (screenPos);
}
