#pragma once

#include <chrono>
#include <cstdint>

#include "platform/desktop/KeyEvent.h"

namespace velto {

// The moment a hotkey was bound or came back from a suspension, on the window
// system's clock and on ours. A key event made before it may reach a monitor
// after it (the press that chose the hotkey in its capture sheet): it must not
// act.
struct HotkeyEpoch {
    // How long after the moment an event made before it may still arrive.
    // Within it the window system's times tell which came first; after it
    // every event is a new one, however far the server's clock, which wraps
    // every 49.7 days, has moved on. An event arrives within milliseconds (a
    // grabbed press is answered or replayed within a quarter of a second), so
    // a minute leaves a stalled main thread ample room, and the times compare
    // exactly for 24.8 days.
    static constexpr std::chrono::minutes lateEventSpan{1};

    std::uint32_t serverTime = 0;  // 0: unknown, which orders nothing
    std::chrono::steady_clock::time_point at;

    // Whether the event, reaching the monitor `now`, was made after the moment.
    bool isLater(const platform::desktop::KeyEvent& event, std::chrono::steady_clock::time_point now) const {
        return now - at >= lateEventSpan || platform::desktop::isLaterTime(event.time, serverTime);
    }
};

}  // namespace velto
