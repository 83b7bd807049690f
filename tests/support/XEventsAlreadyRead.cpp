#include "tests/support/XEventsAlreadyRead.h"

// The framework's X declarations: the window system's display and its lock.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
// Not among the module's public headers: the way a host's run loop calls the
// callback the framework registered for its display socket.
#include <juce_events/native/juce_EventLoopInternal_linux.h>

void kqtest::handleXEventsAlreadyRead()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return;
    auto* display = windowSystem->getDisplay();

    bool queued = false;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        queued = XEventsQueued (display, QueuedAlready) > 0;
    }
    if (queued)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (ConnectionNumber (display));
}
