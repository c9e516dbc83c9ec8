#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "platform/desktop/X11PostedKeys.h"

using platform::desktop::X11PostedKeys;

namespace {

constexpr int xtestKeyboard = 5;
constexpr int realKeyboard = 7;
constexpr unsigned superR = 134, control = 37, v = 55;

// A paste stroke posted while Right Super is held: Super let go, Control+V, Super pressed again.
const std::vector<X11PostedKeys::Key> pasteStroke{{superR, false}, {control, true}, {v, true}, {v, false}, {control, false}, {superR, true}};

struct Heard {
    int device;
    unsigned keycode;
    bool press;
    std::uint32_t time;
    bool ours;
};

void expectHeard(X11PostedKeys::Reader& reader, const std::vector<Heard>& events) {
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE("event " + std::to_string(i));
        const Heard& event = events[i];
        EXPECT_EQ(reader.take(event.device, event.keycode, event.press, event.time), event.ours);
    }
}

}  // namespace

// Each posted event is ours once, in its order, from XTest's keyboard; the
// same key from a real keyboard, or from another XTest client out of that
// order, is the user's. A tap made after the stroke expects none of it.
TEST(X11PostedKeys, EachPostedEventIsOursOnceInItsOrder) {
    X11PostedKeys::Reader reader(std::vector<int>{xtestKeyboard});
    X11PostedKeys::Reader unknownDevices(std::nullopt);
    {
        X11PostedKeys::Posting posting(pasteStroke);
        posting.handledBy(1000);
    }
    X11PostedKeys::Reader madeAfter(std::vector<int>{xtestKeyboard});
    expectHeard(reader, {
                            {realKeyboard, superR, false, 990, false},
                            {xtestKeyboard, control, true, 990, false},  // another client typing
                            {xtestKeyboard, superR, false, 991, true},
                            {xtestKeyboard, superR, false, 991, false},  // once only
                            {xtestKeyboard, control, true, 991, true},
                            {xtestKeyboard, v, true, 991, true},
                            {xtestKeyboard, v, false, 991, true},
                            {xtestKeyboard, control, false, 991, true},
                            {xtestKeyboard, superR, true, 992, true},
                            {xtestKeyboard, superR, false, 2000, false},  // the user's release after it
                        });
    // Where XTest's keyboard is unknown, the order alone tells.
    expectHeard(unknownDevices, {{realKeyboard, superR, false, 991, true}, {realKeyboard, v, true, 991, false}});
    expectHeard(madeAfter, {{xtestKeyboard, superR, false, 991, false}});
}

// An event the server made after it had handled a posting is none of that
// posting's, whatever of it has not come: a lost event of ours never takes the
// user's key for ours later.
TEST(X11PostedKeys, WhatTheServerHandledIsExpectedNoLonger) {
    X11PostedKeys::Reader reader(std::vector<int>{xtestKeyboard});
    {
        X11PostedKeys::Posting first(pasteStroke);
        first.handledBy(1000);
    }
    {
        X11PostedKeys::Posting second({{v, true}, {v, false}});
        second.handledBy(1100);
    }
    expectHeard(reader, {
                            {xtestKeyboard, control, true, 1050, false},  // later than the first posting
                            {xtestKeyboard, v, true, 1090, true},         // the second's
                            {xtestKeyboard, superR, false, 1200, false},
                            {xtestKeyboard, v, false, 1200, false},
                        });
}

// Without the server's time a posting is expected until a generous bound
// after it ended, and never while it is under way.
TEST(X11PostedKeys, WithoutTheServersTimeTheClockEndsTheWait) {
    auto now = std::chrono::steady_clock::now();
    const auto clock = [&] { return now; };
    X11PostedKeys::Reader reader(std::vector<int>{xtestKeyboard}, clock);
    {
        X11PostedKeys::Posting posting(pasteStroke, clock);
        now += X11PostedKeys::unknownTimeBound * 2;
        EXPECT_TRUE(reader.take(xtestKeyboard, superR, false, 1000)) << "under way";
    }
    now += X11PostedKeys::unknownTimeBound / 2;
    EXPECT_TRUE(reader.take(xtestKeyboard, control, true, 1000));
    now += X11PostedKeys::unknownTimeBound;
    EXPECT_FALSE(reader.take(xtestKeyboard, v, true, 1000));
}
