#pragma once

#include <cstdint>

namespace platform::desktop {

// Synthetic key strokes into whatever window has the keyboard focus.
class KeyPoster {
public:
    virtual ~KeyPoster() = default;
    // Posts key-down then key-up of the virtual key with exactly these
    // modifier flags; false (and nothing posted) when the stroke cannot be made.
    virtual bool postKeyStroke(std::int64_t keycode, std::uint64_t flags) = 0;
};

}  // namespace platform::desktop
