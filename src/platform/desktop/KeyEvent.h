#pragma once

#include <cstdint>

namespace platform::desktop {

// Keyboard events as the application sees them, whatever the window system:
// key codes are the virtual key codes of the application's stored hotkeys and
// flags are their event-flag bits. The X11 side translates (X11KeyTable).
struct EventFlags {
    static constexpr std::uint64_t maskAlphaShift = 0x10000;  // caps lock
    static constexpr std::uint64_t maskShift = 0x20000;
    static constexpr std::uint64_t maskControl = 0x40000;
    static constexpr std::uint64_t maskAlternate = 0x80000;
    static constexpr std::uint64_t maskCommand = 0x100000;
    static constexpr std::uint64_t maskModifiers = maskShift | maskControl | maskAlternate | maskCommand;
};

enum class KeyEventType { keyDown = 10, keyUp = 11, flagsChanged = 12 };

// Which event types a tap receives: bit (1 << type) for each type.
struct EventMask {
    static constexpr std::uint64_t keyDown = 1u << 10;
    static constexpr std::uint64_t keyUp = 1u << 11;
    static constexpr std::uint64_t flagsChanged = 1u << 12;

    static constexpr std::uint64_t of(KeyEventType type) { return std::uint64_t(1) << static_cast<int>(type); }
};

struct KeyEvent {
    KeyEventType type = KeyEventType::keyDown;
    std::int64_t keycode = 0;
    std::uint64_t flags = 0;  // modifiers held, as of this event
    // flagsChanged: whether the modifier key that changed is down now. The
    // window system knows it for certain, so nobody has to guess by toggling.
    bool modifierDown = false;
    // keyDown: produced by the keyboard's auto-repeat.
    bool isRepeat = false;
    // The window system's time of the event in milliseconds; 0 when unknown.
    std::uint32_t time = 0;
    // The key itself as the window system numbers it (on X11 its key code):
    // unlike `keycode`, a change of the keyboard mapping leaves it alone, so
    // a key's press and release always carry the same one.
    std::int64_t physicalKey = 0;

    bool operator==(const KeyEvent&) const = default;
};

// Whether a window-system time comes after another. The times wrap around
// (every 49.7 days), so a later time is one at most half the range ahead. An
// unknown time (0) orders nothing: it counts as later.
constexpr bool isLaterTime(std::uint32_t time, std::uint32_t than) {
    return time == 0 || than == 0 || std::int32_t(time - than) > 0;
}

}  // namespace platform::desktop
