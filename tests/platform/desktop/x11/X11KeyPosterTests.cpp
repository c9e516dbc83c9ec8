#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/X11EventTapFactory.h"
#include "platform/desktop/X11KeyPoster.h"
#include "support/velto/ApplicationKeyCodes.h"
#include "support/x11/X11TestSupport.h"
#include "velto/core/ActionHotkeyMonitor.h"
#include "velto/core/HotkeyFormatter.h"
#include "velto/core/HotkeyMonitor.h"

// Xlib last: its macros break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using platform::desktop::EventFlags;
using platform::desktop::PostOutcome;
using testsupport::eventually;
using testsupport::xdotool;
using velto::Hotkey;
using velto::HotkeyFormatter;
using Strings = std::vector<std::string>;

namespace {

// The X key symbol a key the application shows by this name must type,
// written down apart from the key table; nothing for a name not listed.
std::optional<KeySym> expectedSymbol(const std::string& name) {
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
        return XStringToKeysym(std::string(1, char(std::tolower(static_cast<unsigned char>(name[0])))).c_str());
    if (name.size() > 1 && name[0] == 'F' && std::isdigit(static_cast<unsigned char>(name[1]))) return XStringToKeysym(name.c_str());
    static const std::map<std::string, std::string> symbols{
        {"Space", "space"},
        {"⏎", "Return"},
        {"⇥", "Tab"},
        {"esc", "Escape"},
        {"⌫", "BackSpace"},
        {"⌦", "Delete"},
        {"←", "Left"},
        {"→", "Right"},
        {"↓", "Down"},
        {"↑", "Up"},
        {"Home", "Home"},
        {"End", "End"},
        {"PgUp", "Prior"},
        {"PgDn", "Next"},
        {"=", "equal"},
        {"-", "minus"},
        {"]", "bracketright"},
        {"[", "bracketleft"},
        {"'", "apostrophe"},
        {";", "semicolon"},
        {"\\", "backslash"},
        {",", "comma"},
        {"/", "slash"},
        {".", "period"},
        {"`", "grave"},
        {"Num0", "KP_0"},
        {"Num1", "KP_1"},
        {"Num2", "KP_2"},
        {"Num3", "KP_3"},
        {"Num4", "KP_4"},
        {"Num5", "KP_5"},
        {"Num6", "KP_6"},
        {"Num7", "KP_7"},
        {"Num8", "KP_8"},
        {"Num9", "KP_9"},
        {"Num.", "KP_Decimal"},
        {"Num*", "KP_Multiply"},
        {"Num+", "KP_Add"},
        {"Num-", "KP_Subtract"},
        {"Num/", "KP_Divide"},
        {"NumEnter", "KP_Enter"},
        {"Num=", "KP_Equal"},
        {"Super", "Super_L"},
        {"Right Super", "Super_R"},
        {"Alt", "Alt_L"},
        {"Right Alt", "Alt_R"},
        {"Ctrl", "Control_L"},
        {"Right Ctrl", "Control_R"},
        {"Shift", "Shift_L"},
        {"Right Shift", "Shift_R"},
        {"⇪", "Caps_Lock"},
    };
    auto found = symbols.find(name);
    if (found == symbols.end()) return std::nullopt;
    return XStringToKeysym(found->second.c_str());
}

// A plain X client with the keyboard focus: the symbols of the key presses it
// receives, as an application reads them.
class KeyReader {
public:
    KeyReader() : display_(XOpenDisplay(nullptr)) {
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 40, 40, 0, 0, 0);
        XSelectInput(display_, window_, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        XMapWindow(display_, window_);
        XEvent event;
        do XWindowEvent(display_, window_, StructureNotifyMask, &event);
        while (event.type != MapNotify);
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        XSync(display_, False);
    }
    ~KeyReader() {
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }

    // The symbol of the next key press, read with the key map as it is then.
    std::optional<KeySym> nextPress() {
        std::optional<KeySym> symbol;
        eventually([&] {
            while (!symbol && XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == MappingNotify) XRefreshKeyboardMapping(&event.xmapping);
                if (event.type != KeyPress) continue;
                KeySym keysym = NoSymbol;
                char text[8];
                XLookupString(&event.xkey, text, sizeof text, &keysym, nullptr);
                symbol = keysym;
            }
            return symbol.has_value();
        });
        return symbol;
    }

    void focus() {
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        XSync(display_, False);
    }

    // Whether it got no key at all (anything the server made before the
    // call would be here).
    bool gotNoKey() {
        XSync(display_, False);
        bool none = true;
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            none = none && event.type != KeyPress && event.type != KeyRelease;
        }
        return none;
    }

    // The key events it got, as "down v" or "up Escape", until the condition
    // holds of them; modifier keys aside, and each press's modifiers named.
    Strings keysUntil(const std::function<bool(const Strings&)>& done) {
        Strings keys;
        eventually([&] {
            while (!done(keys) && XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type != KeyPress && event.type != KeyRelease) continue;
                const KeySym keysym = XLookupKeysym(&event.xkey, 0);
                if (IsModifierKey(keysym)) continue;
                std::string key = std::string(event.type == KeyPress ? "down " : "up ") + XKeysymToString(keysym);
                if (event.type == KeyPress && (event.xkey.state & ControlMask)) key += " +Control";
                if (event.type == KeyPress && (event.xkey.state & Mod4Mask)) key += " +Super";
                keys.push_back(key);
            }
            return done(keys);
        });
        return keys;
    }

private:
    Display* display_;
    Window window_;
};

int freeKeycodes() {
    Display* display = XOpenDisplay(nullptr);
    int minKeycode = 0, maxKeycode = 0, perKeycode = 0;
    XDisplayKeycodes(display, &minKeycode, &maxKeycode);
    KeySym* map = XGetKeyboardMapping(display, KeyCode(minKeycode), maxKeycode - minKeycode + 1, &perKeycode);
    int free = 0;
    for (int i = 0; i < (maxKeycode - minKeycode + 1) * perKeycode; i += perKeycode)
        free += std::all_of(map + i, map + i + perKeycode, [](KeySym sym) { return sym == NoSymbol; });
    XFree(map);
    XCloseDisplay(display);
    return free;
}

}  // namespace

TEST(X11KeyPoster, EveryKeyTheApplicationNamesArrivesAsItsSymbol) {
    KeyReader reader;
    const int freeBefore = freeKeycodes();
    {
        platform::desktop::X11KeyPoster poster;
        for (std::int64_t code : testsupport::applicationKeyCodes()) {
            const std::string name = HotkeyFormatter::keyName(code);
            SCOPED_TRACE(name);
            const auto target = poster.keyboardTarget();
            ASSERT_TRUE(target);
            if (code == 63) {
                EXPECT_EQ(poster.postKeyStroke(code, 0, *target), PostOutcome::failed) << "fn has no X11 symbol";
                continue;
            }
            const auto expected = expectedSymbol(name);
            ASSERT_TRUE(expected) << "no symbol written down for this key";
            // Twice: a key given a spare key code on the first stroke keeps it for the second.
            for (int stroke = 0; stroke < 2; ++stroke) {
                ASSERT_EQ(poster.postKeyStroke(code, 0, *target), PostOutcome::posted);
                EXPECT_EQ(reader.nextPress(), expected) << XKeysymToString(*expected);
            }
        }
        // Xvfb's keyboard has no F13 to F20, and keypad digits only with Num Lock.
        EXPECT_EQ(freeKeycodes(), freeBefore - 18);
    }
    EXPECT_EQ(freeKeycodes(), freeBefore) << "the spare key codes are free again once the poster goes";
}

namespace {

// The real taps, the listening one at hand, so that a test can wait until its
// handler has heard every key event the server made so far.
class ReachableTaps : public platform::desktop::X11EventTapFactory {
public:
    std::unique_ptr<platform::desktop::EventTap> createListenOnlyTap(std::uint64_t eventMask,
                                                                     platform::desktop::KeyEventHandler handler) override {
        auto tap = X11EventTapFactory::createListenOnlyTap(eventMask, std::move(handler));
        listening_ = tap.get();
        return tap;
    }
    // What the handler started on the main thread has run too.
    void catchUp() {
        listening_->catchUp();
        QCoreApplication::sendPostedEvents();
    }

private:
    platform::desktop::EventTap* listening_ = nullptr;
};

std::size_t count(const Strings& keys, const std::string& key) {
    return std::size_t(std::count(keys.begin(), keys.end(), key));
}

}  // namespace

// Push-to-talk is held (through another client's XTest, as a test driver or
// an on-screen keyboard types) while a paste stroke is posted: the stroke
// lets its modifier go and presses it again, and neither ends the recording
// nor starts another; the user's release ends it.
TEST(X11KeyPoster, AStrokeWhilePushToTalkIsHeldLeavesItHeld) {
    KeyReader reader;
    ReachableTaps taps;
    Strings calls;
    velto::HotkeyMonitor monitor(taps, Hotkey::pushToTalkDefault());
    monitor.onPress = [&] { calls.push_back("press"); };
    monitor.onRelease = [&] { calls.push_back("release"); };
    monitor.start();
    platform::desktop::X11KeyPoster poster;

    xdotool({"keydown", "Super_R"});
    ASSERT_TRUE(eventually([&] { return calls.size() == 1; }));
    ASSERT_EQ(poster.postKeyStroke(9, EventFlags::maskCommand, *poster.keyboardTarget()), PostOutcome::posted);
    EXPECT_EQ(reader.keysUntil([](const Strings& keys) { return count(keys, "up v") > 0; }), (Strings{"down v +Control", "up v"}))
        << "the window gets the stroke as before, without the held key";
    taps.catchUp();
    EXPECT_EQ(calls, Strings{"press"});

    xdotool({"keyup", "Super_R"});
    ASSERT_TRUE(eventually([&] { return calls.size() >= 2; }));
    taps.catchUp();
    EXPECT_EQ(calls, (Strings{"press", "release"}));
}

// The user holds a modifier-only action hotkey while a spoken shortcut's
// Escape is posted, and Escape is intercepted: the posted Escape reaches the
// focused window and acts on nothing, nor does the held modifier let go and
// pressed again for it; the user's own Escape acts.
TEST(X11KeyPoster, AStrokeActsOnNoActionHotkey) {
    KeyReader reader;
    platform::desktop::X11EventTapFactory taps;
    velto::ActionHotkeyMonitor monitor(taps);
    int cancelled = 0, toggled = 0;
    monitor.setBinding(velto::ActionKind::cancel, {{Hotkey::Kind::keyCombo, 53, 0, "esc"}, [] { return true; }, [&] { ++cancelled; }});
    monitor.setBinding(velto::ActionKind::toggle, {Hotkey::pushToTalkDefault(), [] { return true; }, [&] { ++toggled; }});
    monitor.start();
    platform::desktop::X11KeyPoster poster;

    xdotool({"keydown", "Super_R"});
    ASSERT_TRUE(eventually([&] { return toggled == 1; }));
    ASSERT_EQ(poster.postKeyStroke(53, 0, *poster.keyboardTarget()), PostOutcome::posted);
    xdotool({"keyup", "Super_R", "key", "Escape"});
    // The user's Escape is the last: its press is answered, and its release
    // reaches the window, after everything the stroke did.
    const Strings keys = reader.keysUntil([](const Strings& keys) { return count(keys, "up Escape") == 2; });
    EXPECT_EQ(keys, (Strings{"down Escape", "up Escape", "up Escape"})) << "the posted Escape reached the window, the user's was taken";
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(toggled, 1) << "the modifier pressed again after the stroke is not the user's";
}

// A stroke goes only to the window it was meant for: once the keyboard went
// to another client's window, or to one of ours, nothing is posted anywhere.
TEST(X11KeyPoster, AStrokeGoesOnlyWhereItWasMeantFor) {
    KeyReader meant;
    platform::desktop::X11KeyPoster poster;
    const auto target = poster.keyboardTarget();
    ASSERT_TRUE(target);
    EXPECT_FALSE(target->ours);

    KeyReader other;  // takes the keyboard
    EXPECT_EQ(poster.postKeyStroke(9, EventFlags::maskCommand, *target), PostOutcome::elsewhere);
    QLineEdit ours;
    testsupport::focus(ours);
    const auto oursTarget = poster.keyboardTarget();
    ASSERT_TRUE(oursTarget);
    EXPECT_TRUE(oursTarget->ours);
    EXPECT_EQ(poster.postKeyStroke(9, EventFlags::maskCommand, *target), PostOutcome::elsewhere);
    ours.close();
    EXPECT_TRUE(other.gotNoKey());
    EXPECT_TRUE(meant.gotNoKey());

    meant.focus();
    ASSERT_EQ(poster.postKeyStroke(9, EventFlags::maskCommand, *target), PostOutcome::posted);
    EXPECT_EQ(meant.keysUntil([](const Strings& keys) { return count(keys, "up v") > 0; }), (Strings{"down v +Control", "up v"}));
}

// The user lets go of push-to-talk's key, or presses Control, right after the
// poster has read which keys are down and before its stroke is over, on a
// keyboard of its own or through another client's XTest: the stroke still
// reaches the window as Control+V alone, and afterwards the server holds just
// what the user holds. The next stroke is whole too.
TEST(X11KeyPoster, AKeyTheUserChangesDuringAStrokeIsLeftAsTheUserHoldsIt) {
    struct Case {
        const char* name;
        bool throughKeyboard;
        KeySym changed;
        bool pressed;  // else let go, having been down before
    };
    const std::vector<Case> cases{{"Right Super let go on a keyboard", true, XK_Super_R, false},
                                  {"Right Super let go through XTest", false, XK_Super_R, false},
                                  {"Control pressed on a keyboard", true, XK_Control_L, true},
                                  {"Control pressed through XTest", false, XK_Control_L, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyReader reader;
        testsupport::UserKeys user(c.throughKeyboard);
        ASSERT_TRUE(user.ready());
        if (!c.pressed) user.press(c.changed);
        platform::desktop::X11KeyPoster poster([&] {
            if (c.pressed)
                user.press(c.changed);
            else
                user.release(c.changed);
        });
        const auto target = poster.keyboardTarget();
        ASSERT_TRUE(target);
        ASSERT_EQ(poster.postKeyStroke(9, EventFlags::maskCommand, *target), PostOutcome::posted);
        EXPECT_EQ(reader.keysUntil([](const Strings& keys) { return count(keys, "up v") > 0; }), (Strings{"down v +Control", "up v"}));
        EXPECT_EQ(testsupport::keyIsDown(c.changed), c.pressed) << "as the user holds it";
        EXPECT_FALSE(testsupport::keyIsDown(c.pressed ? XK_Super_R : XK_Control_L));
        if (c.pressed) {
            user.release(c.changed);
            EXPECT_FALSE(testsupport::keyIsDown(c.changed)) << "the user's release lets it go";
        }

        platform::desktop::X11KeyPoster later;
        ASSERT_EQ(later.postKeyStroke(9, EventFlags::maskCommand, *target), PostOutcome::posted);
        EXPECT_EQ(reader.keysUntil([](const Strings& keys) { return count(keys, "up v") > 0; }), (Strings{"down v +Control", "up v"}));
        EXPECT_FALSE(testsupport::keyIsDown(XK_Control_L));
    }
}

// The user presses Control+Alt+D, an action hotkey, right as a stroke goes
// out: our tap holds the keyboard until this thread answers, and the stroke
// waits for no event the keyboard makes only after that. The hotkey acts, and
// once the keyboard goes on, Control is down again as the user holds it.
TEST(X11KeyPoster, AnActionHotkeyPressedAsAStrokeGoesOutActs) {
    KeyReader reader;
    platform::desktop::X11EventTapFactory taps;
    velto::ActionHotkeyMonitor monitor(taps);
    int toggled = 0;
    monitor.setBinding(velto::ActionKind::toggle, {{Hotkey::Kind::keyCombo, 2, EventFlags::maskControl | EventFlags::maskAlternate, "D"},
                                                   [] { return true; },
                                                   [&] { ++toggled; }});
    monitor.start();
    testsupport::UserKeys user(false);
    platform::desktop::X11KeyPoster poster([&] {
        for (KeySym key : {XK_Control_L, XK_Alt_L, XK_d}) user.press(key);
    });

    ASSERT_EQ(poster.postKeyStroke(9, EventFlags::maskCommand, *poster.keyboardTarget()), PostOutcome::posted);
    EXPECT_TRUE(eventually([&] { return toggled == 1; })) << "answered, not passed on to the window";
    EXPECT_TRUE(eventually([] { return testsupport::keyIsDown(XK_Control_L); })) << "as the user holds it";
    const Strings keys = reader.keysUntil([](const Strings& keys) { return count(keys, "up v") > 0; });
    EXPECT_TRUE(std::none_of(keys.begin(), keys.end(), [](const std::string& key) { return key.starts_with("down d"); })) << "the window got the hotkey";
    for (KeySym key : {XK_d, XK_Alt_L, XK_Control_L}) user.release(key);
    EXPECT_TRUE(eventually([] { return !testsupport::keyIsDown(XK_Control_L) && !testsupport::keyIsDown(XK_Alt_L); }));
    EXPECT_EQ(toggled, 1);
}
