#include "velto/core/HotkeyMonitor.h"

#include "velto/core/MainThread.h"
#include "velto/core/ModifierFlags.h"

namespace velto {

static_assert(ModifierFlags::mask == platform::desktop::EventFlags::maskModifiers);

using platform::desktop::EventMask;
using platform::desktop::KeyEvent;
using platform::desktop::KeyEventType;

namespace {

// Whether the event takes the hotkey down (true) or up (false); none when it
// is not the hotkey's.
std::optional<bool> transition(const Hotkey& hotkey, const KeyEvent& event) {
    if (event.keycode != hotkey.keycode) return std::nullopt;
    if (hotkey.kind == Hotkey::Kind::modifierOnly) {
        // The event says whether the key is down, so a lost event cannot leave
        // press and release swapped from then on.
        if (event.type != KeyEventType::flagsChanged) return std::nullopt;
        return event.modifierDown;
    }
    if (event.type == KeyEventType::flagsChanged) return std::nullopt;
    // The modifiers count at the press only: the key's release ends it
    // whatever is held then, as a person lets a chord go in any order.
    if (event.type == KeyEventType::keyUp) return false;
    if (hotkey.modifiers != 0 && ((event.flags ^ hotkey.modifiers) & ModifierFlags::mask) != 0) return std::nullopt;
    return true;
}

}  // namespace

HotkeyMonitor::StartError HotkeyMonitor::StartError::inputMonitoringDenied() {
    return {Kind::inputMonitoringDenied,
            "Input monitoring is unavailable: the hotkey needs an X11 display with the XInput2 extension. Start Ravik in an X11 session."};
}

HotkeyMonitor::StartError HotkeyMonitor::StartError::tapCreationFailed() {
    return {Kind::tapCreationFailed,
            "Failed to listen for the hotkey. The X server refused the XInput2 key events Ravik selects."};
}

HotkeyMonitor::HotkeyMonitor(platform::desktop::EventTapFactory& taps, Hotkey hotkey, MonotonicClock clock)
    : hotkey(std::move(hotkey)), taps_(taps), clock_(std::move(clock)) {}

HotkeyMonitor::~HotkeyMonitor() = default;

void HotkeyMonitor::start() {
    if (tap_) return;
    taps_.requestListenEventAccess();
    if (!taps_.preflightListenEventAccess()) throw StartError::inputMonitoringDenied();
    std::uint64_t mask = hotkey.kind == Hotkey::Kind::keyCombo ? EventMask::keyDown | EventMask::keyUp : EventMask::flagsChanged;
    // The owed release is heard whatever kind of hotkey replaced its own.
    if (owedRelease_) mask |= owedRelease_->kind == Hotkey::Kind::keyCombo ? EventMask::keyUp : EventMask::flagsChanged;
    tap_ = taps_.createListenOnlyTap(mask, [this](const KeyEvent& event) { handleEvent(event); });
    if (!tap_) throw StartError::tapCreationFailed();
}

void HotkeyMonitor::stop() {
    tap_.reset();
    isPressed = false;
}

void HotkeyMonitor::setSuspended(bool suspended, std::uint32_t serverTime) {
    if (suspended_ && !suspended) resumedAt_ = {serverTime, clock_()};
    suspended_ = suspended;
}

void HotkeyMonitor::handleEvent(const KeyEvent& event) {
    if (owedRelease_ && transition(*owedRelease_, event) == false) {
        owedRelease_.reset();
        isPressed = false;
        deliver(onRelease);
        return;
    }
    // Repeats never press: a key held from before a re-bind or a suspension
    // stays without effect.
    if (transition(hotkey, event) != true || isPressed || event.isRepeat || suspended_ || !resumedAt_.isLater(event, clock_())) return;
    isPressed = true;
    owedRelease_ = hotkey;
    deliver(onPress);
}

void HotkeyMonitor::deliver(const std::function<void()>& callback) {
    if (callback) startOnMainThread(callback);
}

}  // namespace velto
