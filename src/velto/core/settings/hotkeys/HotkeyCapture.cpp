#include "velto/core/settings/hotkeys/HotkeyCapture.h"

#include <algorithm>

#include "velto/core/HotkeyFormatter.h"
#include "velto/core/ModifierFlags.h"

namespace velto {

HotkeyCapture::HotkeyCapture(bool allowModifierOnly, std::function<void(const Hotkey&)> onCapture, std::function<void()> onCancel)
    : allowModifierOnly_(allowModifierOnly), onCapture_(std::move(onCapture)), onCancel_(std::move(onCancel)) {}

bool HotkeyCapture::isModifierKey(std::int64_t keycode) {
    return std::find(modifierKeyCodes.begin(), modifierKeyCodes.end(), keycode) != modifierKeyCodes.end();
}

void HotkeyCapture::handle(const CaptureEvent& event) {
    Hotkey capture;
    switch (event.type) {
        case CaptureEvent::Type::flagsChanged:
            // The first change of a listed key captures it, whether it went down or up.
            if (!allowModifierOnly_ || !isModifierKey(event.keycode)) return;
            capture = {Hotkey::Kind::modifierOnly, event.keycode, 0, HotkeyFormatter::keyName(event.keycode)};
            break;
        case CaptureEvent::Type::keyDown: {
            const std::uint64_t modifiers = event.flags & ModifierFlags::mask;
            if (event.keycode == escapeKeyCode && modifiers == 0) {
                if (onCancel_) onCancel_();
                return;
            }
            capture = {Hotkey::Kind::keyCombo, event.keycode, modifiers, HotkeyFormatter::displayName(event.keycode, modifiers)};
            break;
        }
        case CaptureEvent::Type::other:
            return;
    }
    capturedKey_ = capture.displayName;
    if (onCapture_) onCapture_(capture);
}

std::vector<std::string> keycapPieces(std::string_view label) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= label.size()) {
        const std::size_t end = std::min(label.find(' ', start), label.size());
        if (end > start) pieces.emplace_back(label.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

}  // namespace velto
