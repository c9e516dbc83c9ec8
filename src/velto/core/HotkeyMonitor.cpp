#include "velto/core/HotkeyMonitor.h"

#include "velto/core/MainThread.h"
#include "velto/core/ModifierFlags.h"

namespace velto {

static_assert(ModifierFlags::mask == platform::desktop::EventFlags::maskModifiers);

using platform::desktop::EventMask;
using platform::desktop::KeyEvent;
using platform::desktop::KeyEventType;

HotkeyMonitor::StartError HotkeyMonitor::StartError::inputMonitoringDenied() {
    return {Kind::inputMonitoringDenied,
            "Input monitoring is unavailable: the hotkey needs an X11 display with the XInput2 extension. Start Ravik in an X11 session."};
}

HotkeyMonitor::StartError HotkeyMonitor::StartError::tapCreationFailed() {
    return {Kind::tapCreationFailed,
            "Failed to listen for the hotkey. The X server refused the XInput2 key events Ravik selects."};
}

HotkeyMonitor::HotkeyMonitor(platform::desktop::EventTapFactory& taps, Hotkey hotkey) : hotkey(std::move(hotkey)), taps_(taps) {}

HotkeyMonitor::~HotkeyMonitor() = default;

void HotkeyMonitor::start() {
    if (tap_) return;
    taps_.requestListenEventAccess();
    if (!taps_.preflightListenEventAccess()) throw StartError::inputMonitoringDenied();
    std::uint64_t mask = hotkey.kind == Hotkey::Kind::keyCombo ? EventMask::keyDown | EventMask::keyUp : EventMask::flagsChanged;
    tap_ = taps_.createListenOnlyTap(mask, [this](const KeyEvent& event) { handleEvent(event); });
    if (!tap_) throw StartError::tapCreationFailed();
}

void HotkeyMonitor::stop() {
    tap_.reset();
    isPressed = false;
}

void HotkeyMonitor::handleEvent(const KeyEvent& event) {
    if (event.keycode != hotkey.keycode) return;
    if (hotkey.kind == Hotkey::Kind::keyCombo) {
        if (hotkey.modifiers != 0 && ((event.flags ^ hotkey.modifiers) & ModifierFlags::mask) != 0) return;
        if (event.type == KeyEventType::keyUp) {
            if (!isPressed) return;
            isPressed = false;
            deliver(onRelease);
        } else if (event.type == KeyEventType::keyDown) {
            if (isPressed) return;  // auto-repeat
            isPressed = true;
            deliver(onPress);
        }
        return;
    }
    if (event.type != KeyEventType::flagsChanged) return;
    // The event says whether the key is down, so a lost event cannot leave
    // press and release swapped from then on.
    if (event.modifierDown == isPressed) return;
    isPressed = event.modifierDown;
    deliver(isPressed ? onPress : onRelease);
}

void HotkeyMonitor::deliver(const std::function<void()>& callback) {
    if (callback) startOnMainThread(callback);
}

}  // namespace velto
