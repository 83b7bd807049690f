#pragma once

#include "platform/ObjcRuntime.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Gives the editor's native view a text input context only while a framework
// text editor has keyboard focus, so the system's text services leave the
// knobs and keys alone. Installed once per view class, never undone.
namespace zorvmac
{
enum class GuardOutcome
{
    noPeer,         // not on screen yet: try again later, flag unchanged
    installed,      // in place now, or already before
    notInstalled    // the peer has no native view, or the view no class
};

GuardOutcome installNoInputContext (juce::Component& editor);

// The same for a native view directly (the component overload's last steps).
GuardOutcome installNoInputContextOnView (void* view);

namespace detail
{
// The view class's previous implementation of inputContext, saved by the
// first installation; null when the class had none to inherit or own.
runtime::Imp& originalInputContext();

// The replacement: the previous implementation's answer while a
// juce::TextEditor (or subclass) has focus, else nil.
void* noInputContext (void* self, runtime::Selector selector);

bool wantsTextInput (const juce::Component* focused);
} // namespace detail
} // namespace zorvmac
