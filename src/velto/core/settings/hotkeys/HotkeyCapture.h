#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "velto/core/Hotkey.h"

namespace velto {

// One keyboard event as the capture sheet sees it, in the application's
// virtual key codes and event flags.
struct CaptureEvent {
    enum class Type { keyDown, flagsChanged, other };
    Type type = Type::keyDown;
    std::int64_t keycode = 0;
    std::uint64_t flags = 0;
};

// Turns the keyboard events seen while the capture sheet is open into a
// captured hotkey or a cancel. Every event keeps being handled until the
// sheet goes, so each further capture is reported again. Main thread only.
class HotkeyCapture {
public:
    static constexpr const char* initialText = "Press a key…";
    static constexpr std::int64_t escapeKeyCode = 53;
    // The keys that can be captured on their own (caps lock cannot).
    static constexpr std::array<std::int64_t, 9> modifierKeyCodes{55, 54, 58, 61, 59, 62, 56, 60, 63};

    HotkeyCapture(bool allowModifierOnly, std::function<void(const Hotkey&)> onCapture, std::function<void()> onCancel);

    bool allowModifierOnly() const { return allowModifierOnly_; }
    const std::string& capturedKey() const { return capturedKey_; }

    void handle(const CaptureEvent& event);

    static bool isModifierKey(std::int64_t keycode);

private:
    bool allowModifierOnly_;
    std::function<void(const Hotkey&)> onCapture_;
    std::function<void()> onCancel_;
    std::string capturedKey_ = initialText;
};

// A display name split into keycaps at single spaces, empty pieces dropped.
std::vector<std::string> keycapPieces(std::string_view label);

}  // namespace velto
