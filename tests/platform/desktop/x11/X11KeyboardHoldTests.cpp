#include <gtest/gtest.h>

#include "platform/desktop/X11Display.h"
#include "platform/desktop/X11KeyboardHold.h"
#include "support/x11/X11TestSupport.h"

// Xlib's macros (Bool, Status) break Qt headers included after it.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using testsupport::eventually;
using testsupport::settle;

// The key a window of ours left by, held past any bound: once hold() returns
// the key is taken (the keyboard may go back at once), and nothing of it
// reaches the application that has the keyboard until it is up; then the
// application gets its keys again.
TEST(X11KeyboardHold, TakesTheKeyFromWhenItReturnsUntilItIsUp) {
    testsupport::setKeyRepeat(660, 25);
    testsupport::OtherApplication other;
    ASSERT_TRUE(other.focus());
    auto display = platform::desktop::X11Display::open();
    ASSERT_TRUE(display);
    const unsigned space = XKeysymToKeycode(display->get(), XK_space);

    testsupport::KeyHeldDown key(XK_space);
    ASSERT_TRUE(key.down());
    platform::desktop::X11KeyboardHold hold;
    hold.hold({space});
    {
        platform::desktop::X11Display::ErrorTrap trap(*display);
        XGrabKey(display->get(), int(space), AnyModifier, display->rootWindow(), False, GrabModeAsync, GrabModeAsync);
        EXPECT_FALSE(trap.sync().empty()) << "the key was not taken yet";
        XUngrabKey(display->get(), int(space), AnyModifier, display->rootWindow());
    }
    EXPECT_TRUE(hold.holding());
    other.presses();
    settle(11'000);
    EXPECT_EQ(other.presses(), 0) << "a repeat reached the application";
    EXPECT_TRUE(hold.holding());

    key.letGo();
    EXPECT_TRUE(eventually([&] { return !hold.holding(); }));
    testsupport::tapKey(XK_a);
    std::vector<unsigned long> typed;
    eventually([&] {
        for (unsigned long each : other.pressedKeys()) typed.push_back(each);
        return !typed.empty();
    });
    EXPECT_EQ(typed, std::vector<unsigned long>{XK_a});
}

// The key let go and pressed again before the hold has read the release (a
// quick second tap): the new press is the application's, and so is what
// follows it. A hold asked for while no key of its own is down says so and
// leaves the earlier hold as it was.
TEST(X11KeyboardHold, APressAfterTheReleaseGoesWhereItWould) {
    testsupport::OtherApplication other;
    ASSERT_TRUE(other.focus());
    Display* keyboard = XOpenDisplay(nullptr);
    ASSERT_NE(keyboard, nullptr);
    const unsigned space = XKeysymToKeycode(keyboard, XK_space);
    const unsigned letter = XKeysymToKeycode(keyboard, XK_b);

    platform::desktop::X11KeyboardHold hold;
    XTestFakeKeyEvent(keyboard, space, True, CurrentTime);
    XSync(keyboard, False);
    ASSERT_TRUE(hold.hold({space}));
    EXPECT_FALSE(hold.hold({letter})) << "a key that is up is held";
    EXPECT_TRUE(hold.holding());
    other.presses();

    // In one request stream: the server takes both before the hold can let go of the key.
    XTestFakeKeyEvent(keyboard, space, False, CurrentTime);
    XTestFakeKeyEvent(keyboard, space, True, CurrentTime);
    XTestFakeKeyEvent(keyboard, space, False, CurrentTime);
    XSync(keyboard, False);
    EXPECT_TRUE(eventually([&] { return !hold.holding(); }));
    testsupport::tapKey(XK_a);
    std::vector<unsigned long> typed;
    eventually([&] {
        for (unsigned long each : other.pressedKeys()) typed.push_back(each);
        return typed.size() >= 2;
    });
    EXPECT_EQ(typed, (std::vector<unsigned long>{XK_space, XK_a}));
    XCloseDisplay(keyboard);
}
