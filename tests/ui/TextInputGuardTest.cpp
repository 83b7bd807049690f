/*
 * Off Apple platforms, drives the input-context guard against the in-process runtime registry in
 * zorvmac::runtime, where classes are defined, methods added, objects bound to classes and
 * messages sent by selector. installNoInputContextOnView puts detail::noInputContext on the view's
 * own class and saves, once, the implementation it found into the process-wide
 * detail::originalInputContext. The fixture clears that saved slot before and after every test.
 * The tests also cover the outcomes without a view or a window, and wantsTextInput, which decides
 * from the focused component.
 */
#include "ui/TextInputGuard.h"

#include <gtest/gtest.h>

#if ! defined (__APPLE__)

namespace
{
namespace rt = zorvmac::runtime;

// Answers an address inside the calling view, non-null and different for each view, so a test can
// tell which implementation replied.
void* ownContext (void* self, rt::Selector) { return static_cast<char*> (self) + 2; }

// A few fake views, each bound to its own class of the in-process registry. A view spans a few
// bytes so that the context ownContext answers (the view's address + 2) points into it.
struct View
{
    // Binding in the constructor and unbinding in the destructor limit the registry's link to the
    // view's lifetime.
    explicit View (rt::Class cls) { rt::bindObject (this, cls); }
    ~View() { rt::bindObject (this, nullptr); }
    // Dispatches through the registry, so the answer comes from whatever implementation the class
    // has at the moment of the call.
    void* inputContext() { return rt::send (this, rt::registerSelector ("inputContext")); }
    char body[4] {};
    JUCE_DECLARE_NON_COPYABLE (View)
};

// The saved implementation is process-wide; each test starts without one.
class TextInputGuardTest : public ::testing::Test
{
protected:
    void SetUp() override { zorvmac::detail::originalInputContext() = nullptr; }
    void TearDown() override { zorvmac::detail::originalInputContext() = nullptr; }

    static rt::Class makeClass (const char* name, rt::Class super) { return rt::defineClass (name, super); }
    // The lookup also finds inherited methods; the peer view class test relies on that.
    static rt::Imp impOf (rt::Class cls)
    {
        return rt::implementationOf (rt::instanceMethod (cls, rt::registerSelector ("inputContext")));
    }
};

// The view class has no method of its own and inherits ownContext from its base.
TEST_F (TextInputGuardTest, InheritedMethodIsAddedToTheClassAndTheInheritedOneSaved)
{
    auto* base = makeClass ("GuardBaseA", nullptr);
    rt::addMethod (base, rt::registerSelector ("inputContext"), &ownContext);
    auto* viewClass = makeClass ("GuardViewA", base);
    View view (viewClass);
    ASSERT_EQ (view.inputContext(), reinterpret_cast<char*> (&view) + 2);

    EXPECT_EQ (zorvmac::installNoInputContextOnView (&view), zorvmac::GuardOutcome::installed);
    EXPECT_EQ (impOf (viewClass), &zorvmac::detail::noInputContext);
    // The guard is added to the subclass only: the base and its other subclasses keep their
    // context.
    EXPECT_EQ (impOf (base), &ownContext) << "the superclass keeps its method";
    EXPECT_EQ (zorvmac::detail::originalInputContext(), &ownContext);

    // Nothing has keyboard focus: no context.
    EXPECT_EQ (view.inputContext(), nullptr);
    View sibling (base);
    EXPECT_NE (sibling.inputContext(), nullptr) << "other subclasses of the base are untouched";
}

TEST_F (TextInputGuardTest, OwnMethodIsReplacedAndSaved)
{
    auto* viewClass = makeClass ("GuardViewB", nullptr);
    rt::addMethod (viewClass, rt::registerSelector ("inputContext"), &ownContext);
    View view (viewClass);

    EXPECT_EQ (zorvmac::installNoInputContextOnView (&view), zorvmac::GuardOutcome::installed);
    EXPECT_EQ (impOf (viewClass), &zorvmac::detail::noInputContext);
    EXPECT_EQ (zorvmac::detail::originalInputContext(), &ownContext);
}

// Installing again, on either view, finds the guard already in place and still reports installed.
TEST_F (TextInputGuardTest, SecondViewOfTheClassFindsTheGuardInPlace)
{
    auto* viewClass = makeClass ("GuardViewC", nullptr);
    rt::addMethod (viewClass, rt::registerSelector ("inputContext"), &ownContext);
    View first (viewClass), second (viewClass);

    ASSERT_EQ (zorvmac::installNoInputContextOnView (&first), zorvmac::GuardOutcome::installed);
    EXPECT_EQ (zorvmac::installNoInputContextOnView (&second), zorvmac::GuardOutcome::installed);
    EXPECT_EQ (zorvmac::installNoInputContextOnView (&first), zorvmac::GuardOutcome::installed);
    EXPECT_EQ (zorvmac::detail::originalInputContext(), &ownContext) << "saved once, never the guard itself";
}

// With no method anywhere in the chain, the guard is still added, the saved slot stays null, and
// sending the message yields null.
TEST_F (TextInputGuardTest, ClassWithoutTheMethodGetsTheGuardAndNoSavedImplementation)
{
    auto* viewClass = makeClass ("GuardViewD", nullptr);
    View view (viewClass);
    EXPECT_EQ (zorvmac::installNoInputContextOnView (&view), zorvmac::GuardOutcome::installed);
    EXPECT_EQ (impOf (viewClass), &zorvmac::detail::noInputContext);
    EXPECT_EQ (zorvmac::detail::originalInputContext(), nullptr);
    EXPECT_EQ (view.inputContext(), nullptr);
}

TEST_F (TextInputGuardTest, FrameworkWindowsShareOnePeerViewClass)
{
    // Addresses never bound to a class answer the shared peer view class; null has no class.
    int a = 0, b = 0;
    EXPECT_EQ (rt::classOf (&a), rt::peerViewClass());
    EXPECT_EQ (rt::classOf (&b), rt::peerViewClass());
    EXPECT_EQ (rt::classOf (nullptr), nullptr);
    EXPECT_NE (impOf (rt::peerViewClass()), nullptr) << "inherits a default context";
}

// A null view is not installed; a component never put on the desktop has no peer, and nothing is
// saved.
TEST_F (TextInputGuardTest, OutcomesWithoutWindowOrView)
{
    EXPECT_EQ (zorvmac::installNoInputContextOnView (nullptr), zorvmac::GuardOutcome::notInstalled);

    juce::Component offScreen;
    offScreen.setSize (100, 100);
    EXPECT_EQ (zorvmac::installNoInputContext (offScreen), zorvmac::GuardOutcome::noPeer);
    EXPECT_EQ (zorvmac::detail::originalInputContext(), nullptr);
}

TEST_F (TextInputGuardTest, OnlyTextEditorsWantTextInput)
{
    struct ValueBox : juce::TextEditor {};
    juce::TextEditor editor;
    ValueBox box;
    juce::Slider knob;
    juce::Component plain;

    struct Case { const juce::Component* focused; bool wanted; };
    // Both a TextEditor and a subclass of it want text input; a slider, a plain component and no
    // focus at all do not.
    const Case cases[] = { { &editor, true }, { &box, true }, { &knob, false }, { &plain, false }, { nullptr, false } };
    for (const auto& c : cases)
        EXPECT_EQ (zorvmac::detail::wantsTextInput (c.focused), c.wanted);
}
} // namespace

#endif
