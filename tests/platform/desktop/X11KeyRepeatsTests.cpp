#include <gtest/gtest.h>
#include <xcb/xproto.h>

#include <QByteArray>
#include <QKeyEvent>
#include <string>
#include <vector>

#include "platform/desktop/X11KeyRepeats.h"

using platform::desktop::X11KeyRepeats;

namespace {

struct Native {
    bool press;
    xcb_keycode_t code;
    xcb_timestamp_t time;
    std::uint16_t state = 0;
    bool sent = false;  // by a client (SendEvent)
};

// Runs the server's key events through the filter, in order: the state each leaves with.
std::vector<std::uint16_t> through(X11KeyRepeats& repeats, const std::vector<Native>& events) {
    std::vector<std::uint16_t> states;
    for (const Native& native : events) {
        xcb_key_press_event_t event{};
        event.response_type = std::uint8_t((native.press ? XCB_KEY_PRESS : XCB_KEY_RELEASE) | (native.sent ? 0x80 : 0));
        event.detail = native.code;
        event.time = native.time;
        event.state = native.state;
        qintptr result = 0;
        EXPECT_FALSE(repeats.nativeEventFilter("xcb_generic_event_t", &event, &result)) << "it lets Qt have every event";
        states.push_back(event.state);
    }
    return states;
}

}  // namespace

// A press is marked when it carries the time of its key's last release, as
// X's repeat sends it; the mark bit is the filter's alone, whatever came in it.
TEST(X11KeyRepeats, MarksAPressCarryingItsKeysLastReleaseTime) {
    constexpr std::uint16_t mark = X11KeyRepeats::repeatMark, shift = 0x1;
    constexpr xcb_keycode_t space = 65, ret = 36;
    struct Case {
        std::string name;
        std::vector<Native> events;
        std::vector<std::uint16_t> states;
    } cases[] = {
        {"a held key",
         {{true, space, 100}, {false, space, 760}, {true, space, 760}, {false, space, 800}, {true, space, 800}},
         {0, 0, mark, 0, mark}},
        {"two taps", {{true, space, 100}, {false, space, 180}, {true, space, 300}, {false, space, 380}}, {0, 0, 0, 0}},
        {"another key's release", {{true, ret, 100}, {false, ret, 500}, {true, space, 500}}, {0, 0, 0}},
        {"its modifiers kept", {{false, space, 500, shift}, {true, space, 500, shift}}, {shift, shift | mark}},
        {"no time", {{false, space, 0}, {true, space, 0}}, {0, 0}},
        {"a mark sent in", {{true, space, 100, mark, true}, {false, space, 200, mark}, {true, space, 300, mark | shift}}, {0, 0, shift}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        X11KeyRepeats repeats;
        EXPECT_EQ(through(repeats, c.events), c.states);
    }

    // What Qt makes of a press: its own repeat mark, or the filter's in the state.
    EXPECT_TRUE(X11KeyRepeats::repeats(QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, space, 0, mark, " ")));
    EXPECT_TRUE(X11KeyRepeats::repeats(QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true)));
    EXPECT_FALSE(X11KeyRepeats::repeats(QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, space, 0, shift, " ")));
}

// The keys a hand pressed in the application's windows, last pressed last:
// neither a repeat nor a press another client sent counts, and a key pressed
// again moves to the end.
TEST(X11KeyRepeats, KeepsTheKeysPressedInOrder) {
    constexpr xcb_keycode_t space = 65, ret = 36, letter = 38;
    X11KeyRepeats repeats;
    through(repeats, {{true, ret, 100},
                      {true, space, 150},
                      {false, space, 900},
                      {true, space, 900},
                      {true, letter, 950, 0, true},
                      {false, ret, 1000},
                      {true, ret, 1200}});
    EXPECT_EQ(repeats.pressedKeys(), (std::vector<unsigned>{space, ret}));
    repeats.forgetPressedKeys();
    EXPECT_TRUE(repeats.pressedKeys().empty());
}
