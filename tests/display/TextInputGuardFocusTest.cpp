/*
 * Checks that, once the input-context guard is installed on a window, its native view returns its
 * own input context only while the text editor holds keyboard focus, and null while the knob or
 * the window itself does. The test reads the context before installing the guard, then uses it as
 * the reference for each later focus change. A second installation must also report installed. The
 * code is compiled only where __APPLE__ is not defined.
 */
#include "ui/TextInputGuard.h"

#include <gtest/gtest.h>

#if ! defined (__APPLE__)

namespace
{
namespace rt = zorvmac::runtime;

// A window like the editor's: a knob and a value box being typed into.
struct Window : juce::Component
{
    Window()
    {
        // The casts give the initializer list one element type, since Slider and TextEditor are
        // different classes.
        for (auto* c : { (juce::Component*) &knob, (juce::Component*) &valueBox })
        {
            c->setWantsKeyboardFocus (true);
            addAndMakeVisible (c);
        }
        knob.setBounds (0, 0, 100, 100);
        valueBox.setBounds (0, 100, 100, 24);
        setBounds (50, 50, 100, 124);
        setWantsKeyboardFocus (true);
        // addToDesktop creates the peer; without it getPeer returns null and the test stops at its
        // first assertion.
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }

    juce::Slider knob;
    juce::TextEditor valueBox;
};

bool focus (juce::Component& c)
{
    // Focus changes arrive through the message loop, so this retries up to 50 times with 20 ms of
    // dispatching each, about a second, before giving up.
    for (int i = 0; i < 50 && ! c.hasKeyboardFocus (false); ++i)
    {
        c.grabKeyboardFocus();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
    return c.hasKeyboardFocus (false);
}

TEST (TextInputGuardFocus, OnlyAFocusedTextEditorGetsTheViewsContext)
{
    Window window;
    // Dispatches messages so the window is shown before its peer and native view are read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    auto* view = peer->getNativeHandle();
    ASSERT_NE (view, nullptr);

    const auto selector = rt::registerSelector ("inputContext");
    void* const ownContext = rt::send (view, selector);
    ASSERT_NE (ownContext, nullptr) << "the view's inherited context before the guard";

    ASSERT_EQ (zorvmac::installNoInputContext (window), zorvmac::GuardOutcome::installed);
    // A second installation, as the editor makes at its reveal, finds it in place.
    ASSERT_EQ (zorvmac::installNoInputContext (window), zorvmac::GuardOutcome::installed);

    ASSERT_TRUE (focus (window.valueBox));
    EXPECT_EQ (rt::send (view, selector), ownContext);

    ASSERT_TRUE (focus (window.knob));
    EXPECT_EQ (rt::send (view, selector), nullptr);

    ASSERT_TRUE (focus (window.valueBox));
    EXPECT_EQ (rt::send (view, selector), ownContext);

    // The Window wants focus itself, so this checks a component that is not a text editor and has
    // no parent.
    ASSERT_TRUE (focus (window));
    EXPECT_EQ (rt::send (view, selector), nullptr) << "the panel itself";
}
} // namespace

#endif
