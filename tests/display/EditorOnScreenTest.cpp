// The editor in a real window on an X server: menus, tooltips, focus and keys.
#include "editor/PluginEditor.h"
#include "tests/support/EditorProbe.h"
#include "tests/support/SetParameter.h"
#include "tests/support/XEventsAlreadyRead.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <functional>

namespace
{
using kqtest::EditorProbe;

// Runs the message loop until `done` holds; the default deadline is generous
// for loaded and instrumented builds.
bool runUntil (const std::function<bool()>& done, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        kqtest::handleXEventsAlreadyRead();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}

// Our own connection to the X server, for sending events as a user would.
class XClient
{
public:
    XClient() : display (XOpenDisplay (nullptr)) {}
    ~XClient()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool ok() const { return display != nullptr; }

    // Presses the modifiers of `state` first and releases them last, as a
    // keyboard does: the framework follows the modifier keys' own events.
    void key (::Window w, KeySym sym, unsigned int state)
    {
        const std::pair<unsigned int, KeySym> modifierKeys[] = { { ControlMask, XK_Control_L },
                                                                 { ShiftMask, XK_Shift_L },
                                                                 { Mod1Mask, XK_Alt_L } };
        unsigned int held = 0;
        for (const auto& [mask, modSym] : modifierKeys)
            if ((state & mask) != 0)
            {
                send (w, modSym, held, KeyPress);
                held |= mask;
            }
        send (w, sym, held, KeyPress);
        send (w, sym, held, KeyRelease);
        for (const auto& [mask, modSym] : modifierKeys)
            if ((state & mask) != 0)
            {
                held &= ~mask;
                send (w, modSym, held | mask, KeyRelease);
            }
        XFlush (display);
    }

    void click (::Window w, int x, int y)
    {
        XButtonEvent e {};
        e.display = display;
        e.window = w;
        e.root = DefaultRootWindow (display);
        e.same_screen = True;
        e.x = x;
        e.y = y;
        e.button = Button1;
        e.time = CurrentTime;
        e.type = ButtonPress;
        XSendEvent (display, w, True, ButtonPressMask, (XEvent*) &e);
        e.type = ButtonRelease;
        e.state = Button1Mask;
        XSendEvent (display, w, True, ButtonReleaseMask, (XEvent*) &e);
        XFlush (display);
    }

    // Moves the real pointer to a point of the window, as a user's mouse would; the
    // server then reports the motion relative to the window itself, whatever the
    // framework believes the window's place on the screen to be.
    void moveTo (::Window w, int x, int y)
    {
        XWarpPointer (display, None, w, 0, 0, 0, 0, x, y);
        XFlush (display);
    }

private:
    void send (::Window w, KeySym sym, unsigned int state, int type)
    {
        XKeyEvent e {};
        e.display = display;
        e.window = w;
        e.root = DefaultRootWindow (display);
        e.same_screen = True;
        e.keycode = XKeysymToKeycode (display, sym);
        e.state = state;
        e.time = CurrentTime;
        e.type = type;
        XSendEvent (display, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, (XEvent*) &e);
    }

    ::Display* display;
};

class EditorOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (x.ok()) << "needs an X display (run under xvfb-run)";
        processor = std::make_unique<PX04AudioProcessor>();
        px04ui::warmFontsAsync(); // a no-op when the processor has started it
        // Generous: a sanitizer build on a loaded machine takes seconds to warm the typefaces.
        ASSERT_TRUE (runUntil ([] { return fontWarmState.load() == 2; }, 30000));
        editor.reset (static_cast<PX04AudioProcessorEditor*> (processor->createEditor()));
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        ASSERT_TRUE (runUntil ([this] { return editor->isShowing(); }));
        EditorProbe::reveal (*editor);
        runUntil ([] { return false; }, 100);
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        runUntil ([] { return false; }, 50);
        editor.reset();
        processor.reset();
    }

    ::Window window() const { return (::Window) editor->getPeer()->getNativeHandle(); }

    juce::Point<int> canvasToWindow (juce::Point<float> p) const
    {
        return (p * ((float) editor->getWidth() / 760.0f)).roundToInt();
    }

    float parameter (const char* id) const { return processor->parameterTree.getRawParameterValue (id)->load(); }

    void setParameter (const char* id, float plain) { setInOneGesture (*processor->parameterTree.getParameter (id), plain); }

    XClient x;
    std::unique_ptr<PX04AudioProcessor> processor;
    std::unique_ptr<PX04AudioProcessorEditor> editor;
};

TEST_F (EditorOnScreen, ClickOnTheCanvasGivesTheEditorFocus)
{
    EditorProbe::tooltipWindow (*editor).grabKeyboardFocus();
    ASSERT_NE (juce::Component::getCurrentlyFocusedComponent(), editor.get());
    // A click on the FAST key: keys never take focus themselves.
    const auto at = canvasToWindow ({ 640.0f, 189.0f });
    x.click (window(), at.x, at.y);
    EXPECT_TRUE (runUntil ([this] { return juce::Component::getCurrentlyFocusedComponent() == editor.get(); }));
    EXPECT_FLOAT_EQ (parameter ("upRelease"), 150.0f);
}

TEST_F (EditorOnScreen, CtrlZAndCtrlShiftZUndoAndRedo)
{
    editor->grabKeyboardFocus();
    const float before = parameter ("upRatio");
    setParameter ("upRatio", 4.0f);
    runUntil ([] { return false; }, 50);
    ASSERT_FLOAT_EQ (parameter ("upRatio"), 4.0f);

    x.key (window(), XK_z, ControlMask);
    EXPECT_TRUE (runUntil ([&] { return juce::exactlyEqual (parameter ("upRatio"), before); }));

    x.key (window(), XK_Z, ControlMask | ShiftMask);
    EXPECT_TRUE (runUntil ([&] { return juce::exactlyEqual (parameter ("upRatio"), 4.0f); }));

    // With Alt the chord is not ours.
    x.key (window(), XK_z, ControlMask | Mod1Mask);
    runUntil ([] { return false; }, 150);
    EXPECT_FLOAT_EQ (parameter ("upRatio"), 4.0f);
}

// An open popup menu runs modally; the other desktop windows it brings (its
// shadows) come and go.
juce::Component* findOpenMenu (juce::Component* besides)
{
    auto* modal = juce::Component::getCurrentlyModalComponent();
    return modal != besides && modal != nullptr && modal->isShowing() ? modal : nullptr;
}

// Where the lit LED of a menu row would sit, in the menu's own pixels.
juce::Colour ledSpotOf (const juce::Image& menuImage, const juce::Component& row)
{
    const auto centre = row.getBounds().getPosition().toFloat() + juce::Point<float> (16.0f, (float) row.getHeight() / 2.0f);
    // One pixel right of and below the centre: inside the core, clear of its glint.
    return menuImage.getPixelAt ((int) centre.x + 1, (int) centre.y + 1);
}

bool nearColour (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
        && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
        && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
}

TEST_F (EditorOnScreen, PresetMenuOpensAtTheWindowInThePanelLookAndAppliesTheChoice)
{
    processor->applyUpPreset (-1);
    const auto at = canvasToWindow ({ 560.0f, 482.0f });
    x.click (window(), at.x, at.y);
    juce::Component* menu = nullptr;
    ASSERT_TRUE (runUntil ([&] { return (menu = findOpenMenu (editor.get())) != nullptr; }));

    // It opens under the window and is at least as wide as it.
    const auto windowArea = EditorProbe::presetWindow (*editor).getScreenBounds();
    EXPECT_GE (menu->getScreenBounds().getWidth(), windowArea.getWidth());
    EXPECT_NEAR (menu->getScreenX(), windowArea.getX(), 8);

    // The panel's look, not the framework's: dark glass, 26 px rows, and the
    // ticked DEFAULT row lit by an LED that the other rows don't have.
    ASSERT_EQ (menu->getNumChildComponents(), 9);
    for (auto* row : menu->getChildren())
        EXPECT_EQ (row->getHeight(), 26);
    const auto image = menu->createComponentSnapshot (menu->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (3, menu->getHeight() / 2), qm::col::glass2)
        << image.getPixelAt (3, menu->getHeight() / 2).toDisplayString (true);
    const auto lit = ledSpotOf (image, *menu->getChildComponent (0));
    const auto unlit = ledSpotOf (image, *menu->getChildComponent (1));
    EXPECT_TRUE (nearColour (lit, qm::col::led, 40)) << lit.toDisplayString (true);
    EXPECT_FALSE (nearColour (unlit, qm::col::led, 120)) << unlit.toDisplayString (true);

    // Three steps down: DEFAULT, SNARE BODY, TOMS.
    const auto menuWindow = (::Window) menu->getPeer()->getNativeHandle();
    for (int i = 0; i < 3; ++i)
        x.key (menuWindow, XK_Down, 0);
    x.key (menuWindow, XK_Return, 0);
    EXPECT_TRUE (runUntil ([this] { return processor->upPreset.load() == 1; }));
    EXPECT_TRUE (runUntil ([&] { return findOpenMenu (editor.get()) == nullptr; }));
}

TEST_F (EditorOnScreen, DismissedMenuChangesNothing)
{
    processor->applyUpPreset (3);
    const float threshold = parameter ("upThreshold");
    EditorProbe::showPresetMenu (*editor);
    ASSERT_TRUE (runUntil ([&] { return findOpenMenu (editor.get()) != nullptr; }));
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (runUntil ([&] { return findOpenMenu (editor.get()) == nullptr; }));
    EXPECT_EQ (processor->upPreset.load(), 3);
    EXPECT_FLOAT_EQ (parameter ("upThreshold"), threshold);
}

TEST_F (EditorOnScreen, TooltipShowsInsideTheWindowAtWindowScale)
{
    editor->setSize (1520, 1080);
    runUntil ([] { return false; }, 50);
    // Tips show only while the application is in front: click the cabinet
    // first, then rest the pointer on the LEARN key.
    const auto cabinet = canvasToWindow ({ 380.0f, 140.0f });
    x.click (window(), cabinet.x, cabinet.y);
    ASSERT_TRUE (runUntil ([] { return juce::Process::isForegroundProcess(); }));
    const auto learn = canvasToWindow ({ 160.0f, 189.0f });
    // The pointer's arrival is seen through the server's motion events; give it
    // a few approaches from the cabinet.
    bool shown = false;
    for (int attempt = 0; attempt < 5 && ! shown; ++attempt)
    {
        x.moveTo (window(), cabinet.x, cabinet.y);
        runUntil ([] { return false; }, 200);
        x.moveTo (window(), learn.x, learn.y);
        shown = runUntil ([this] { return EditorProbe::tooltipWindow (*editor).isVisible(); }, 2000);
    }
    ASSERT_TRUE (shown);
    EXPECT_EQ (EditorProbe::tooltipWindow (*editor).getParentComponent(), editor.get());
    EXPECT_TRUE (editor->getLocalBounds().contains (EditorProbe::tooltipWindow (*editor).getBounds()));
    // The tip is laid out at the window's own scale, not the doubled canvas.
    EXPECT_LT (EditorProbe::tooltipWindow (*editor).getHeight(), 80);
}
} // namespace
