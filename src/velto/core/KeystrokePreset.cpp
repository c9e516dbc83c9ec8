#include "velto/core/KeystrokePreset.h"

#include "velto/core/HotkeyFormatter.h"
#include "velto/core/ModifierFlags.h"

namespace velto {

std::string KeystrokePreset::label() const {
    return modifiers == 0 ? displayName : HotkeyFormatter::strokeName(keycode, modifiers);
}

const std::vector<KeystrokePreset>& KeystrokePreset::all() {
    constexpr auto command = ModifierFlags::command;
    static const std::vector<KeystrokePreset> presets{
        {"Tab", 48, 0},
        {"⏎", 36, 0},
        {"esc", 53, 0},
        {"Space", 49, 0},
        {"⌫", 51, 0},
        {"⌦", 117, 0},
        {"←", 123, 0},
        {"→", 124, 0},
        {"↑", 126, 0},
        {"↓", 125, 0},
        {"⌘ A", 0, command},
        {"⌘ Z", 6, command},
        {"⌘ ⇧ Z", 6, command | ModifierFlags::shift},
        {"⌘ S", 1, command},
        {"⌘ F", 3, command},
        {"⌘ N", 45, command},
        {"⌘ T", 17, command},
        {"⌘ W", 13, command},
    };
    return presets;
}

}  // namespace velto
