#pragma once

#include <cstdint>

namespace velto {

// The event-flag bits of the four modifiers that hotkeys and key strokes use.
// Matching looks at these bits only: caps lock, function, keypad and
// device-specific bits are ignored.
struct ModifierFlags {
    static constexpr std::uint64_t shift = 0x20000;
    static constexpr std::uint64_t control = 0x40000;
    static constexpr std::uint64_t option = 0x80000;
    static constexpr std::uint64_t command = 0x100000;
    static constexpr std::uint64_t mask = shift | control | option | command;
};

static_assert(ModifierFlags::mask == 0x1E0000);

}  // namespace velto
