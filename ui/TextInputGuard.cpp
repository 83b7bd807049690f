/*
 * Makes a native view class's inputContext answer nil unless a juce::TextEditor has focus, and
 * then forward to the implementation it displaced. The installer looks up the method, returns
 * early if the replacement is already there, and stores the displaced implementation in a
 * function-local static that the replacement reads on every call.
 */
#include "ui/TextInputGuard.h"

namespace zorvmac
{
namespace detail
{
runtime::Imp& originalInputContext()
{
    static runtime::Imp imp = nullptr;
    return imp;
}

bool wantsTextInput (const juce::Component* focused)
{
    return dynamic_cast<const juce::TextEditor*> (focused) != nullptr;
}

void* noInputContext (void* self, runtime::Selector selector)
{
    const auto previous = originalInputContext();
    // When the class had nothing to inherit, previous is null and nil comes back even for a
    // focused text editor.
    if (previous != nullptr && wantsTextInput (juce::Component::getCurrentlyFocusedComponent()))
        return previous (self, selector);
    return nullptr;
}
} // namespace detail

GuardOutcome installNoInputContextOnView (void* view)
{
    if (view == nullptr)
        return GuardOutcome::notInstalled;

    const auto cls = runtime::classOf (view);
    if (cls == nullptr)
        return GuardOutcome::notInstalled;

    const auto selector = runtime::registerSelector ("inputContext");
    const auto method = runtime::instanceMethod (cls, selector);
    const auto current = runtime::implementationOf (method);

    // Replacing again would save the replacement itself as the previous implementation, so
    // forwarding would call itself.
    if (method != nullptr && current == &detail::noInputContext)
        return GuardOutcome::installed;

    // class_replaceMethod returns nothing when it added the method to the class
    // (inherited or missing): then the inherited implementation is the one to keep.
    const auto replaced = runtime::replaceMethod (cls, selector, &detail::noInputContext, "@@:");
    detail::originalInputContext() = replaced != nullptr ? replaced : current;
    return GuardOutcome::installed;
}

GuardOutcome installNoInputContext (juce::Component& editor)
{
    auto* peer = editor.getPeer();
    if (peer == nullptr)
        return GuardOutcome::noPeer;
    return installNoInputContextOnView (peer->getNativeHandle());
}
} // namespace zorvmac
