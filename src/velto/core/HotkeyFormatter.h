#pragma once

#include <cstdint>
#include <string>

namespace velto {

// Labels of keys and key combinations for menus, settings and hints.
class HotkeyFormatter {
public:
    HotkeyFormatter() = delete;

    // The key's short name ("A", "Space", "Right Super"), or "Key 0x6E" for a
    // code without one.
    static std::string keyName(std::int64_t keycode);
    // The keys a hotkey's flags stand for here, in the fixed order control
    // (Ctrl), option (Alt), shift (Shift), command (Super), then the key's
    // name, separated by single spaces ("Shift Super Space").
    static std::string displayName(std::int64_t keycode, std::uint64_t modifiers);
    // The same for a key stroke Ravik posts, where the command flag presses
    // Ctrl ("Ctrl Shift Z").
    static std::string strokeName(std::int64_t keycode, std::uint64_t modifiers);
};

}  // namespace velto
