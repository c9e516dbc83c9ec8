#pragma once

#include <cstdint>
#include <string>

namespace velto {

// Labels of keys and key combinations for menus, settings and hints.
class HotkeyFormatter {
public:
    HotkeyFormatter() = delete;

    // The key's short name ("A", "Space", "Right ⌘"), or "Key 0x6E" for a code
    // without one.
    static std::string keyName(std::int64_t keycode);
    // Modifier glyphs in the fixed order control, option, shift, command, then
    // the key's name, separated by single spaces ("⇧ ⌘ Space").
    static std::string displayName(std::int64_t keycode, std::uint64_t modifiers);
};

}  // namespace velto
