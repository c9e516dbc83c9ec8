#include "platform/desktop/X11PressedKeys.h"

#include <xcb/xproto.h>

#include <QByteArray>
#include <algorithm>

namespace platform::desktop {

namespace {

// More than a hand holds at once; X repeats only the last of them anyway.
constexpr std::size_t kept = 16;

}  // namespace

bool X11PressedKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // Not the ones another client sent (the top bit): no hand made them.
    const auto type = event->response_type;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    // Press and release events share one layout.
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    if (type == XCB_KEY_RELEASE) {
        lastRelease_[key->detail] = key->time;
        return false;
    }
    if (key->time != 0 && key->time == lastRelease_[key->detail]) return false;
    std::erase(pressed_, unsigned(key->detail));
    if (pressed_.size() == kept) pressed_.erase(pressed_.begin());
    pressed_.push_back(key->detail);
    return false;
}

}  // namespace platform::desktop
