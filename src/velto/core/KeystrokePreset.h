#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velto {

// A key stroke the shortcut editor offers.
struct KeystrokePreset {
    std::string displayName;  // identity
    std::uint16_t keycode = 0;
    std::uint64_t modifiers = 0;

    bool operator==(const KeystrokePreset&) const = default;

    // What the editor shows: the stroke by the names its keys have here.
    std::string label() const;

    static const std::vector<KeystrokePreset>& all();
};

}  // namespace velto

template <>
struct std::hash<velto::KeystrokePreset> {
    std::size_t operator()(const velto::KeystrokePreset& p) const noexcept {
        return std::hash<std::string>{}(p.displayName) ^ (std::size_t(p.keycode) << 1) ^ std::hash<std::uint64_t>{}(p.modifiers) * 31;
    }
};
