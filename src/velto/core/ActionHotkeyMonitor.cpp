#include "velto/core/ActionHotkeyMonitor.h"

#include <utility>
#include <vector>

#include "velto/core/ModifierFlags.h"

namespace velto {

using platform::desktop::KeyEvent;
using platform::desktop::KeyEventType;

std::string_view rawValue(ActionKind kind) {
    switch (kind) {
    case ActionKind::toggle: return "toggle";
    case ActionKind::cancel: return "cancel";
    case ActionKind::repaste: return "repaste";
    }
    return "";
}

std::optional<ActionKind> actionKindFromRawValue(std::string_view raw) {
    for (ActionKind kind : allActionKinds)
        if (rawValue(kind) == raw) return kind;
    return std::nullopt;
}

ActionHotkeyMonitor::StartError ActionHotkeyMonitor::StartError::inputMonitoringDenied() {
    return {Kind::inputMonitoringDenied, "Input monitoring unavailable (no XInput2) - action hotkeys can't install."};
}

ActionHotkeyMonitor::StartError ActionHotkeyMonitor::StartError::tapCreationFailed() {
    return {Kind::tapCreationFailed, "Failed to listen for the action hotkeys on the X server."};
}

ActionHotkeyMonitor::ActionHotkeyMonitor(platform::desktop::EventTapFactory& taps, MonotonicClock clock)
    : taps_(taps), clock_(std::move(clock)) {}

ActionHotkeyMonitor::~ActionHotkeyMonitor() = default;

void ActionHotkeyMonitor::setBinding(ActionKind kind, Binding binding) {
    const std::string name(rawValue(kind));
    bindings_[name] = std::move(binding);
    boundAt_[name] = {updateInterceptedKeys(), clock_()};
}

std::uint32_t ActionHotkeyMonitor::setSuspended(bool suspended) {
    if (suspended_ == suspended) return 0;
    suspended_ = suspended;
    const std::uint32_t time = updateInterceptedKeys();
    if (!suspended)
        for (const auto& entry : bindings_) boundAt_[entry.first] = {time, clock_()};
    return time;
}

void ActionHotkeyMonitor::start() {
    if (tap_) return;
    taps_.requestListenEventAccess();
    if (!taps_.preflightListenEventAccess()) throw StartError::inputMonitoringDenied();
    tap_ = taps_.createActiveTap([this](const KeyEvent& event) { return handleEvent(event); });
    if (!tap_) throw StartError::tapCreationFailed();
    updateInterceptedKeys();
}

std::uint32_t ActionHotkeyMonitor::updateInterceptedKeys() {
    if (!tap_) return 0;
    std::vector<platform::desktop::KeyCombo> combos;
    // A key grabbed while a sheet shows would never reach it.
    if (!suspended_)
        for (const auto& [name, binding] : bindings_)
            if (binding.hotkey.kind == Hotkey::Kind::keyCombo)
                combos.push_back({binding.hotkey.keycode, binding.hotkey.modifiers & ModifierFlags::mask});
    return tap_->setInterceptedKeys(std::move(combos));
}

bool ActionHotkeyMonitor::handleEvent(const KeyEvent& event) {
    switch (event.type) {
    case KeyEventType::keyDown:
    case KeyEventType::keyUp:
        return handleKeyEvent(event);
    case KeyEventType::flagsChanged:
        handleModifierEvent(event);
        return false;
    }
    return false;
}

bool ActionHotkeyMonitor::pressedSinceBound(const std::string& name, const KeyEvent& event) const {
    const auto bound = boundAt_.find(name);
    return bound == boundAt_.end() || bound->second.isLater(event, clock_());
}

bool ActionHotkeyMonitor::handleKeyEvent(const KeyEvent& event) {
    if (suspended_) return false;
    std::optional<Binding> matched;
    bool acts = false;
    for (const auto& [name, binding] : bindings_) {
        const Hotkey& hotkey = binding.hotkey;
        if (hotkey.kind != Hotkey::Kind::keyCombo || hotkey.keycode != event.keycode) continue;
        if (((hotkey.modifiers ^ event.flags) & ModifierFlags::mask) != 0) continue;
        matched = binding;  // a copy: a trigger may replace the binding
        // A held key is one use of the action, however long auto-repeat runs.
        acts = event.type == KeyEventType::keyDown && !event.isRepeat && pressedSinceBound(name, event);
        break;
    }
    if (!matched || !matched->consume || !matched->consume()) return false;
    if (acts && matched->trigger) matched->trigger();
    return true;
}

void ActionHotkeyMonitor::handleModifierEvent(const KeyEvent& event) {
    std::vector<Binding> pressed;
    for (const auto& [name, binding] : bindings_) {
        if (binding.hotkey.kind != Hotkey::Kind::modifierOnly || binding.hotkey.keycode != event.keycode) continue;
        // The event tells the key's state; toggling a remembered one would
        // stay inverted after a single lost event. It is followed while
        // suspended too, so a key let go meanwhile is up on resuming.
        bool wasDown = std::exchange(modifierPressed_[name], event.modifierDown);
        if (!wasDown && event.modifierDown && !suspended_ && pressedSinceBound(name, event)) pressed.push_back(binding);
    }
    for (const auto& binding : pressed)
        if (binding.consume && binding.consume() && binding.trigger) binding.trigger();
}

}  // namespace velto
