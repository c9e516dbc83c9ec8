#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <chrono>
#include <thread>

#include "platform/desktop/LinuxWorkspace.h"
#include "platform/desktop/QtPasteboard.h"
#include "platform/desktop/X11EventTapFactory.h"
#include "platform/desktop/X11KeyPoster.h"
#include "support/x11/X11TestSupport.h"
#include "velto/core/ActionHotkeyMonitor.h"
#include "velto/core/HotkeyMonitor.h"
#include "velto/core/TextInjector.h"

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

    // Wanted: swallowed, both halves, also with Caps Lock on.
    monitor.isRecording = true;
    window.events.clear();
    xdotool({"key", "F8", "key", "Caps_Lock", "key", "F8", "key", "Caps_Lock", "key", "super+shift+r"});
    ASSERT_TRUE(eventually([&] { return triggered == 3; }));
    xdotool({"key", "F9"});  // a marker behind them: once it arrived, anything leaked would have too
    ASSERT_TRUE(eventually([&] { return !window.events.empty() && window.events.back() == "up F9"; }));
    EXPECT_EQ(window.events, (Strings{"down F9", "up F9"}));
}

namespace {

// What reached a window of another client, which holds the focus, after it
// typed one key stroke through XTest itself.
struct Witnessed {
    bool pressed = false;
    bool released = false;
    std::chrono::steady_clock::duration untilPressed{};
};

Witnessed typeIntoAWindowOfItsOwn(KeySym keysym, std::chrono::seconds patience) {
    Witnessed seen;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return seen;
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 100, 0, 0, 0);
    XSelectInput(display, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow(display, window);
    for (XEvent event; XNextEvent(display, &event), event.type != MapNotify;) {
    }
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    const KeyCode keycode = XKeysymToKeycode(display, keysym);
    const auto sent = std::chrono::steady_clock::now();
    XTestFakeKeyEvent(display, keycode, True, 0);
    XTestFakeKeyEvent(display, keycode, False, 0);
    XFlush(display);
    const auto deadline = sent + patience;
    while (!seen.released && std::chrono::steady_clock::now() < deadline) {
        if (XPending(display) == 0) {
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, 20);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == KeyPress && event.xkey.keycode == keycode && !seen.pressed) {
            seen.pressed = true;
            seen.untilPressed = std::chrono::steady_clock::now() - sent;
        }
        if (event.type == KeyRelease && event.xkey.keycode == keycode) seen.released = true;
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return seen;
}

}  // namespace

// The main thread answers nothing for a while (a long call, a stuck paint):
// the intercepted press goes on to the focused window once the bound has
// passed instead of freezing the keyboard, and its action does not fire too.
TEST(X11Smoke, AnInterceptedKeyGoesOnWhenTheMainThreadDoesNotAnswer) {
    X11EventTapFactory taps;
    ActionHotkeyMonitor monitor(taps);
    int triggered = 0;
    monitor.setBinding(ActionKind::cancel, {{Hotkey::Kind::keyCombo, 100, 0, "F8"}, [] { return true; }, [&] { ++triggered; }});
    monitor.start();

    Witnessed seen;
    // The main thread is held until the other client has its key stroke, or gives up.
    std::thread([&seen] { seen = typeIntoAWindowOfItsOwn(XK_F8, std::chrono::seconds(20)); }).join();
    EXPECT_TRUE(seen.pressed) << "the keyboard stayed frozen";
    EXPECT_TRUE(seen.released);
    EXPECT_GE(seen.untilPressed, X11EventTapFactory::standardDecisionTimeout) << "the press waited for the answer first";
    settle(200);
    EXPECT_EQ(triggered, 0) << "the question the main thread took up late was withdrawn";
}

TEST(X11Smoke, PasteLandsInTheFocusedFieldAndTheClipboardComesBack) {
    QLineEdit field;
    focus(field);
    field.setFocus();
    // Another application owns the clipboard.
    run("xclip", {"-selection", "clipboard", "-i"}, "before");
    platform::desktop::QtPasteboard pasteboard;
    ASSERT_TRUE(eventually([&] { return pasteboard.data(0, "text/plain") == std::optional<std::string>("before"); }));

    platform::desktop::X11KeyPoster keys;
    // A long wait before the restore: the field must read the clipboard first, also on a busy machine.
    velto::TextInjector injector(pasteboard, keys, 1000);
    QCoro::waitFor(injector.paste("hello wörld"));
    EXPECT_EQ(field.text().toStdString(), "hello wörld");
    EXPECT_EQ(run("xclip", {"-selection", "clipboard", "-o"}), "before");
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
