#include "platform/desktop/X11KeyRepeats.h"

#include <xcb/xproto.h>

#include <QByteArray>
#include <QKeyEvent>
#include <algorithm>

namespace platform::desktop {

namespace {

// More than a hand holds at once; X repeats only the last of them anyway.
constexpr std::size_t keptPresses = 16;

}  // namespace

bool X11KeyRepeats::repeats(const QKeyEvent& key) {
    return key.isAutoRepeat() || (key.nativeModifiers() & repeatMark) != 0;
}

bool X11KeyRepeats::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit tells an event sent by a client (SendEvent) from the server's own.
    const auto type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    // Press and release events share one layout.
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    // The bit is ours alone, whatever a server or a sender put there.
    key->state &= std::uint16_t(~repeatMark);
    if (type == XCB_KEY_RELEASE) {
        lastRelease_[key->detail] = key->time;
    } else if (key->time != 0 && key->time == lastRelease_[key->detail]) {
        // No hand releases and presses a key within one millisecond.
        key->state |= std::uint16_t(repeatMark);
    } else if (!(event->response_type & 0x80)) {
        // Not one another client sent: a hand pressed it.
        std::erase(pressed_, unsigned(key->detail));
        if (pressed_.size() == keptPresses) pressed_.erase(pressed_.begin());
        pressed_.push_back(key->detail);
    }
    return false;
}

}  // namespace platform::desktop
