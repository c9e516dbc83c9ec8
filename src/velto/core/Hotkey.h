#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::desktop {
class UserDefaults;
}

namespace velto {

// A keyboard trigger: a modifier key pressed alone, or an ordinary key with an
// exact set of modifiers. The stored label is kept as it was written; what is
// shown is label(), the names the keys have here.
struct Hotkey {
    enum class Kind { modifierOnly, keyCombo };

    Kind kind = Kind::modifierOnly;
    std::int64_t keycode = 0;     // the platform's virtual key code
    std::uint64_t modifiers = 0;  // ModifierFlags bits; ignored for modifierOnly
    std::string displayName;

    bool operator==(const Hotkey&) const = default;

    // The key, or the modifiers and the key, by their names here ("Right Super").
    std::string label() const;

    // The right Command key alone.
    static Hotkey pushToTalkDefault();
    // The push-to-talk choices the hotkeys pane offers, in tile order.
    static const std::array<Hotkey, 6>& presets();

    // Compact UTF-8 JSON with the keys "kind", "keycode", "modifiers" and
    // "displayName"; nothing when the label is not valid UTF-8.
    std::optional<std::string> toJson() const;
    // Any key order, unknown keys ignored; all four keys are required.
    static std::optional<Hotkey> fromJson(std::string_view json);
};

std::string_view rawValue(Hotkey::Kind kind);

inline constexpr char pushToTalkHotkeyKey[] = "dictation.hotkey.v1";

// The hotkey stored as JSON data under the key; nothing when the key is
// missing, holds another type, or does not decode.
std::optional<Hotkey> decodeHotkey(const platform::desktop::UserDefaults& defaults, const std::string& key);
// Stores the hotkey as JSON data under the key; when it cannot be encoded,
// nothing is stored.
void encodeHotkey(platform::desktop::UserDefaults& defaults, const Hotkey& hotkey, const std::string& key);

}  // namespace velto
