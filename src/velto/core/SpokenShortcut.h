#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sys/Uuid.h"

namespace velto {

// A phrase said during dictation that becomes a key stroke at that point.
struct SpokenShortcut {
    platform::sys::Uuid id;
    std::vector<std::string> phrases;  // whole word sequences, case ignored
    std::uint16_t keycode = 0;
    std::uint64_t modifiers = 0;  // ModifierFlags bits
    std::string displayName;      // the key stroke's stored label
    bool enabled = true;
    std::int64_t hits = 0;  // times it fired

    bool operator==(const SpokenShortcut&) const = default;

    // The key stroke by the names its keys have here, as the editor shows it.
    std::string label() const;
};

}  // namespace velto
