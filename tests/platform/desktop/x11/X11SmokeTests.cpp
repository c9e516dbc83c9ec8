#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/desktop/LinuxWorkspace.h"
#include "platform/desktop/X11EventTapFactory.h"
#include "support/x11/X11TestSupport.h"
#include "velto/core/ActionHotkeyMonitor.h"
#include "velto/core/HotkeyMonitor.h"

using platform::desktop::X11EventTapFactory;
using velto::ActionHotkeyMonitor;
using velto::ActionKind;
using velto::Hotkey;
using velto::HotkeyMonitor;
using Strings = std::vector<std::string>;
using testsupport::eventually;
using testsupport::focus;
using testsupport::run;
using testsupport::settle;
using testsupport::xdotool;

namespace {

// A window noting the keys it receives, modifier keys aside.
class KeyTarget : public QWidget {
public:
    Strings events;

protected:
    void keyPressEvent(QKeyEvent* event) override { note("down ", event); }
    void keyReleaseEvent(QKeyEvent* event) override { note("up ", event); }

private:
    void note(const char* what, QKeyEvent* event) {
        switch (event->key()) {
        case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Meta: case Qt::Key_Alt: case Qt::Key_Super_L: case Qt::Key_Super_R:
        case Qt::Key_CapsLock:
            return;
        }
        if (!event->isAutoRepeat()) events.push_back(what + QKeySequence(event->key()).toString().toStdString());
    }
};

}  // namespace

TEST(X11Smoke, PushToTalkKeysReachTheMonitor) {
    X11EventTapFactory taps;
    ASSERT_TRUE(taps.preflightListenEventAccess());
    Strings calls;
    HotkeyMonitor monitor(taps, Hotkey::pushToTalkDefault());
    monitor.onPress = [&] { calls.push_back("press"); };
    monitor.onRelease = [&] { calls.push_back("release"); };
    monitor.start();

    xdotool({"keydown", "Super_L", "keyup", "Super_L", "keydown", "Super_R"});
    ASSERT_TRUE(eventually([&] { return calls.size() == 1; }));
    xdotool({"keyup", "Super_R"});
    ASSERT_TRUE(eventually([&] { return calls.size() == 2; }));
    EXPECT_EQ(calls, (Strings{"press", "release"})) << "left Super is another key";

    monitor.stop();
    monitor.hotkey = {Hotkey::Kind::keyCombo, 49, 0x120000, "⌘ ⇧ Space"};
    monitor.start();
    calls.clear();
    // Key by key: xdotool's own combinations let the modifiers go before the key.
    xdotool({"key", "space", "keydown", "Super_L", "key", "space", "keydown", "Shift_L", "keydown", "space", "keyup", "space", "keyup",
             "Shift_L", "keyup", "Super_L"});
    ASSERT_TRUE(eventually([&] { return calls.size() == 2; }));
    settle(100);
    EXPECT_EQ(calls, (Strings{"press", "release"}));
}

TEST(X11Smoke, GrabbedBindingIsSwallowedOrReplayedAsItsTestSays) {
    KeyTarget window;
    focus(window);
    X11EventTapFactory taps;
    ActionHotkeyMonitor monitor(taps);
    int triggered = 0;
    monitor.setBinding(ActionKind::cancel, {{Hotkey::Kind::keyCombo, 100, 0, "F8"}, [&] { return monitor.isRecording; }, [&] { ++triggered; }});
    monitor.setBinding(ActionKind::toggle, {{Hotkey::Kind::keyCombo, 15, 0x120000, "⌘ ⇧ R"}, [] { return true; }, [&] { ++triggered; }});
    monitor.start();

    // Not wanted now: the application gets the whole key stroke.
    xdotool({"key", "F8"});
    ASSERT_TRUE(eventually([&] { return window.events.size() == 2; }));
    EXPECT_EQ(window.events, (Strings{"down F8", "up F8"}));
    EXPECT_EQ(triggered, 0);

    // Wanted: the press swallowed, also with Caps Lock on. The keyboard is
    // let go at once, so the release reaches the application, which never
    // had the press.
    monitor.isRecording = true;
    window.events.clear();
    xdotool({"key", "F8", "key", "Caps_Lock", "key", "F8", "key", "Caps_Lock", "key", "super+shift+r"});
    ASSERT_TRUE(eventually([&] { return triggered == 3; }));
    xdotool({"key", "F9"});  // a marker behind them: once it arrived, anything leaked would have too
    ASSERT_TRUE(eventually([&] { return !window.events.empty() && window.events.back() == "up F9"; }));
    EXPECT_EQ(window.events, (Strings{"up F8", "up F8", "up R", "down F9", "up F9"}));
}

namespace {

// A window of another client that holds the focus and notes the key events it
// receives; the client types through XTest itself.
class WindowOfAnotherClient {
public:
    struct Noted {
        KeyCode keycode;
        bool press;
        std::chrono::steady_clock::time_point at;
        Time time;  // the server's
    };
    std::vector<Noted> events;

    WindowOfAnotherClient() : display_(XOpenDisplay(nullptr)) {
        if (!display_) return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 100, 100, 0, 0, 0);
        XSelectInput(display_, window_, KeyPressMask | KeyReleaseMask | StructureNotifyMask | PropertyChangeMask);
        XMapWindow(display_, window_);
        for (XEvent event; XNextEvent(display_, &event), event.type != MapNotify;) {
        }
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        XSync(display_, False);
    }
    ~WindowOfAnotherClient() {
        if (!display_) return;
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    WindowOfAnotherClient(const WindowOfAnotherClient&) = delete;
    WindowOfAnotherClient& operator=(const WindowOfAnotherClient&) = delete;

    Display* display() const { return display_; }

    void press(KeySym keysym) { fake(keysym, True); }
    void release(KeySym keysym) { fake(keysym, False); }

    // Notes what has arrived, waiting for more until the condition holds or
    // the time is up; the calling thread does nothing else meanwhile.
    bool readUntil(const std::function<bool()>& condition, std::chrono::milliseconds patience) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!condition() && std::chrono::steady_clock::now() < deadline) {
            if (XPending(display_) == 0) {
                pollfd fd{ConnectionNumber(display_), POLLIN, 0};
                poll(&fd, 1, 20);
                continue;
            }
            note();
        }
        return condition();
    }

    // Notes what arrives while the event loop runs (a press the tap holds
    // for the main thread's answer gets it), until the condition holds;
    // false when it still does not after a while.
    bool readWhileTheLoopRuns(const std::function<bool()>& condition) {
        return eventually(
            [&] {
                while (XPending(display_) > 0) note();
                return condition();
            },
            10000);
    }

    int count(KeySym keysym, bool press) const {
        const KeyCode keycode = XKeysymToKeycode(display_, keysym);
        return int(std::count_if(events.begin(), events.end(), [&](const Noted& noted) { return noted.keycode == keycode && noted.press == press; }));
    }
    // The presses of the key the server made after the time.
    int pressesAfter(KeySym keysym, Time time) const {
        const KeyCode keycode = XKeysymToKeycode(display_, keysym);
        return int(std::count_if(events.begin(), events.end(),
                                 [&](const Noted& noted) { return noted.keycode == keycode && noted.press && noted.time > time; }));
    }

    // The server's time now: every event it makes from here on is later.
    Time serverTime() {
        static const unsigned char nothing = 0;
        XChangeProperty(display_, window_, XA_WM_NAME, XA_STRING, 8, PropModeAppend, &nothing, 0);
        XEvent event;
        XIfEvent(
            display_, &event, [](Display*, XEvent* candidate, XPointer) { return Bool(candidate->type == PropertyNotify); }, nullptr);
        return event.xproperty.time;
    }

private:
    void note() {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == KeyPress || event.type == KeyRelease)
            events.push_back({KeyCode(event.xkey.keycode), event.type == KeyPress, std::chrono::steady_clock::now(), event.xkey.time});
    }

    // Returns once the server has taken the key event.
    void fake(KeySym keysym, Bool press) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), press, 0);
        XSync(display_, False);
    }

    Display* display_;
    Window window_ = 0;
};

// The keyboard's auto-repeat as a test sets it; the server's own comes back after.
class AutoRepeat {
public:
    AutoRepeat(Display* display, unsigned delayMs, unsigned intervalMs) : display_(display) {
        XkbGetAutoRepeatRate(display_, XkbUseCoreKbd, &delay_, &interval_);
        XkbSetAutoRepeatRate(display_, XkbUseCoreKbd, delayMs, intervalMs);
        XSync(display_, False);
    }
    ~AutoRepeat() {
        XkbSetAutoRepeatRate(display_, XkbUseCoreKbd, delay_, interval_);
        XSync(display_, False);
    }
    AutoRepeat(const AutoRepeat&) = delete;
    AutoRepeat& operator=(const AutoRepeat&) = delete;

private:
    Display* display_;
    unsigned delay_ = 0;
    unsigned interval_ = 0;
};

ActionHotkeyMonitor::Binding alwaysWantedF8(int& triggered) {
    return {{Hotkey::Kind::keyCombo, 100, 0, "F8"}, [] { return true; }, [&triggered] { ++triggered; }};
}

// A running monitor whose cancel action always wants F8.
struct CancelOnF8 {
    X11EventTapFactory taps;
    ActionHotkeyMonitor monitor{taps};
    int triggered = 0;
    CancelOnF8() {
        monitor.setBinding(ActionKind::cancel, alwaysWantedF8(triggered));
        monitor.start();
    }
};

}  // namespace

// The main thread answers nothing for a while (a long call, a stuck paint):
// the intercepted press goes on to the focused window once the bound has
// passed instead of freezing the keyboard, and its action does not fire too.
TEST(X11Smoke, AnInterceptedKeyGoesOnWhenTheMainThreadDoesNotAnswer) {
    CancelOnF8 tap;
    const int& triggered = tap.triggered;

    WindowOfAnotherClient window;
    ASSERT_NE(window.display(), nullptr);
    const auto sent = std::chrono::steady_clock::now();
    window.press(XK_F8);
    window.release(XK_F8);
    // The main thread is held until the other client has its key stroke, or gives up.
    window.readUntil([&] { return window.count(XK_F8, false) > 0; }, std::chrono::seconds(20));
    ASSERT_EQ(window.count(XK_F8, true), 1) << "the keyboard stayed frozen";
    EXPECT_EQ(window.count(XK_F8, false), 1);
    EXPECT_GE(window.events.front().at - sent, X11EventTapFactory::standardDecisionTimeout) << "the press waited for the answer first";
    settle(200);
    EXPECT_EQ(triggered, 0) << "the question the main thread took up late was withdrawn";
}

// A window that got a key's press gets its release, also when the key stays
// down into auto-repeat and the repeats meet the grab again: with the main
// thread answering late, and with the key grabbed while it is down.
TEST(X11Smoke, AKeyTheWindowGotIsNeverLeftDownThere) {
    X11EventTapFactory taps;
    ActionHotkeyMonitor monitor(taps);
    int triggered = 0;
    monitor.start();
    WindowOfAnotherClient window;
    ASSERT_NE(window.display(), nullptr);
    AutoRepeat repeat(window.display(), 100, 25);
    // Repeats the server made from now on reached the window.
    const auto repeatsFromNowOn = [&] {
        const Time now = window.serverTime();
        return window.readWhileTheLoopRuns([&] { return window.pressesAfter(XK_F8, now) > 0; });
    };
    // A marker behind the stroke: once it arrived, the stroke's events had
    // too, and any press the tap held for an answer had been answered.
    const auto strokeOverInTheWindow = [&] {
        window.press(XK_F9);
        window.release(XK_F9);
        return window.readWhileTheLoopRuns([&] { return window.count(XK_F9, false) > 0; });
    };

    // Down before it was grabbed.
    window.press(XK_F8);
    monitor.setBinding(ActionKind::cancel, alwaysWantedF8(triggered));
    ASSERT_TRUE(repeatsFromNowOn()) << "repeats meeting the grab went on";
    window.release(XK_F8);
    ASSERT_TRUE(strokeOverInTheWindow());
    EXPECT_EQ(window.count(XK_F8, false), window.count(XK_F8, true));
    EXPECT_EQ(triggered, 0) << "the window had the stroke";

    // The main thread is busy from the press on, until the bound has passed
    // and the press went on, and free again while the key still repeats.
    window.events.clear();
    window.press(XK_F8);
    ASSERT_TRUE(window.readUntil([&] { return window.count(XK_F8, true) > 0; }, std::chrono::seconds(20)));
    ASSERT_TRUE(repeatsFromNowOn());
    window.release(XK_F8);
    ASSERT_TRUE(strokeOverInTheWindow());
    EXPECT_EQ(window.count(XK_F8, false), window.count(XK_F8, true));
    EXPECT_EQ(triggered, 0);

    // Once the key went up, its next press is the action's again.
    window.events.clear();
    window.press(XK_F8);
    window.release(XK_F8);
    ASSERT_TRUE(eventually([&] { return triggered == 1; }));
    ASSERT_TRUE(strokeOverInTheWindow());
    EXPECT_EQ(window.count(XK_F8, true), 0);
}

// The repeats of a swallowed key are the tap's own and wait for no answer, so
// with the main thread busy a press after them still goes on within the bound
// instead of queuing behind them.
TEST(X11Smoke, ASwallowedKeyHeldDownKeepsNoLaterPressWaiting) {
    CancelOnF8 tap;
    const int& triggered = tap.triggered;
    WindowOfAnotherClient window;
    ASSERT_NE(window.display(), nullptr);
    AutoRepeat repeat(window.display(), 100, 25);

    window.press(XK_F8);
    ASSERT_TRUE(eventually([&] { return triggered == 1; }));
    // From here on the main thread is busy reading the window.
    window.readUntil([] { return false; }, std::chrono::milliseconds(1000));
    window.release(XK_F8);
    const auto sent = std::chrono::steady_clock::now();
    window.press(XK_F8);
    window.release(XK_F8);
    window.readUntil([&] { return window.count(XK_F8, false) > 1; }, std::chrono::seconds(20));
    ASSERT_EQ(window.count(XK_F8, true), 1) << "the first stroke's press and repeats were swallowed, the second went on";
    EXPECT_EQ(window.count(XK_F8, false), 2) << "each release reaches the window";
    EXPECT_LT(window.events.front().at - sent, std::chrono::seconds(2)) << "about the bound, not a bound for each repeat";
}

// A swallowed key is the tap's until it goes up, whatever the modifiers do:
// let go before it, they leave its repeats to the tap, not to the focused
// window, while typing meanwhile reaches the window; pressed again alone
// afterwards, the key is the window's.
TEST(X11Smoke, ASwallowedKeyStaysTheTapsWhenItsModifiersGoUpFirst) {
    using platform::desktop::EventFlags;
    using platform::desktop::KeyEventType;
    constexpr std::int64_t d = 2;
    constexpr std::uint64_t controlAlt = EventFlags::maskControl | EventFlags::maskAlternate;
    X11EventTapFactory taps;
    int swallowed = 0;
    int repeatsTakenAlone = 0;  // with no modifier held
    auto tap = taps.createActiveTap([&](const platform::desktop::KeyEvent& event) {
        if (event.keycode != d || event.type != KeyEventType::keyDown) return false;
        const std::uint64_t modifiers = event.flags & EventFlags::maskModifiers;
        if (event.isRepeat) {
            repeatsTakenAlone += modifiers == 0;
            return false;
        }
        swallowed += modifiers == controlAlt;
        return modifiers == controlAlt;
    });
    ASSERT_TRUE(tap);
    tap->setInterceptedKeys({{d, controlAlt}});
    WindowOfAnotherClient window;
    ASSERT_NE(window.display(), nullptr);
    AutoRepeat repeat(window.display(), 100, 25);
    window.press(XK_Control_L);
    window.press(XK_Alt_L);
    window.press(XK_d);
    ASSERT_TRUE(eventually([&] { return swallowed == 1; }));
    window.release(XK_Alt_L);
    window.release(XK_Control_L);
    ASSERT_TRUE(window.readWhileTheLoopRuns([&] { return repeatsTakenAlone >= 5 || window.count(XK_d, true) > 0; }));
    EXPECT_EQ(window.count(XK_d, true), 0) << "a repeat reached the focused window";
    window.press(XK_a);
    window.release(XK_a);
    EXPECT_TRUE(window.readWhileTheLoopRuns([&] { return window.count(XK_a, true) == 1; })) << "typing meanwhile";
    window.release(XK_d);

    window.press(XK_d);
    window.release(XK_d);
    EXPECT_TRUE(window.readWhileTheLoopRuns([&] { return window.count(XK_d, true) == 1; })) << "pressed again alone";
    EXPECT_EQ(swallowed, 1);
}

// While a swallowed key is held into its auto-repeat, every other key goes
// where it would have gone: typing to the focused window, another client's
// grabbed shortcut to that client.
TEST(X11Smoke, KeysPressedWhileASwallowedKeyIsHeldGoWhereTheyWould) {
    CancelOnF8 tap;
    const int& triggered = tap.triggered;
    WindowOfAnotherClient window;
    ASSERT_NE(window.display(), nullptr);
    AutoRepeat repeat(window.display(), 100, 25);
    testsupport::RootKeyGrab shortcut(XK_F9);

    window.press(XK_F8);
    ASSERT_TRUE(eventually([&] { return triggered == 1; }));
    settle(400);  // repeating
    window.press(XK_a);
    window.release(XK_a);
    settle(100);
    window.press(XK_F9);
    window.release(XK_F9);
    settle(100);
    window.release(XK_F8);
    window.readUntil([&] { return window.count(XK_F8, false) > 0; }, std::chrono::seconds(5));
    EXPECT_EQ(window.count(XK_a, true), 1) << "the typing reached the window";
    EXPECT_EQ(window.count(XK_F8, true), 0) << "the swallowed key's repeats reached the window";
    EXPECT_EQ(window.count(XK_F9, true), 0);
    EXPECT_EQ(shortcut.presses(), 1) << "the other client's shortcut did not act";
    EXPECT_EQ(triggered, 1);
}

// The press that chose a binding in the settings reaches the main thread, as
// the tap's news, only after the binding is in place: it does not act, whether
// its release is queued behind it or the key is still down. The next press does.
TEST(X11Smoke, APressMadeBeforeItsBindingDoesNotActOnIt) {
    CancelOnF8 tap;
    int& triggered = tap.triggered;
    WindowOfAnotherClient window;
    ASSERT_NE(window.display(), nullptr);
    for (const bool tapped : {true, false}) {
        SCOPED_TRACE(tapped ? "tapped" : "held");
        triggered = 0;
        // The main thread takes up nothing from the press to the binding, as
        // while the settings handle the press that chose it.
        window.press(XK_Control_L);
        if (tapped) window.release(XK_Control_L);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the tap's thread has read it
        tap.monitor.setBinding(ActionKind::toggle, {{Hotkey::Kind::modifierOnly, 59, 0, "⌃"}, [] { return true; }, [&] { ++triggered; }});
        settle(200);
        if (!tapped) window.release(XK_Control_L);
        settle(100);
        EXPECT_EQ(triggered, 0);
        window.press(XK_Control_L);
        window.release(XK_Control_L);
        EXPECT_TRUE(eventually([&] { return triggered == 1; }));
        settle(100);
        EXPECT_EQ(triggered, 1);
    }
}

TEST(X11Smoke, FrontmostApplicationFromTheActiveWindow) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Window root = DefaultRootWindow(display);
    Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    platform::desktop::LinuxWorkspace workspace;
    XDeleteProperty(display, root, active);
    XSync(display, False);
    EXPECT_FALSE(workspace.frontmostApplication()) << "no window manager, no active window";

    Window window = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
    XClassHint hint{const_cast<char*>("notes"), const_cast<char*>("Notes")};
    XSetClassHint(display, window, &hint);
    long pid = 4242;
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    long id = long(window);
    XChangeProperty(display, root, active, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&id), 1);
    XSync(display, False);
    EXPECT_FALSE(workspace.frontmostApplication()) << "an active window that is not on screen (a hidden popup) is no application";
    XMapWindow(display, window);
    XSync(display, False);
    EXPECT_EQ(workspace.frontmostApplication(), (platform::desktop::RunningApplication{"Notes", "Notes", 4242}));

    const char* applicationId = "org.example.Notes";
    XChangeProperty(display, window, XInternAtom(display, "_GTK_APPLICATION_ID", False), XInternAtom(display, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(applicationId), int(std::strlen(applicationId)));
    XSync(display, False);
    EXPECT_EQ(workspace.frontmostApplication(), (platform::desktop::RunningApplication{"org.example.Notes", "Notes", 4242}));

    XDestroyWindow(display, window);
    XSync(display, False);
    EXPECT_FALSE(workspace.frontmostApplication()) << "a vanished window is no application";
    XDeleteProperty(display, root, active);
    XCloseDisplay(display);
}
