#pragma once

#include <cstdint>
#include <optional>

namespace platform::desktop {

// The window synthetic key strokes go to: the one with the keyboard focus,
// or, while the focus follows the pointer, the top-level window under it.
struct KeyTarget {
    std::uint64_t window = 0;
    bool ours = false;  // a window of this process
    bool operator==(const KeyTarget&) const = default;
};

enum class PostOutcome {
    posted,
    elsewhere,  // the keyboard goes to another window now: nothing was posted
    failed,     // the stroke cannot be made: nothing was posted
};

// Synthetic key strokes into the window that has the keyboard.
class KeyPoster {
public:
    virtual ~KeyPoster() = default;
    // Where the keyboard goes now; nothing when it goes nowhere.
    virtual std::optional<KeyTarget> keyboardTarget() = 0;
    // Posts key-down then key-up of the virtual key with exactly these
    // modifier flags into `target`, and only while the keyboard still goes there.
    virtual PostOutcome postKeyStroke(std::int64_t keycode, std::uint64_t flags, const KeyTarget& target) = 0;
};

}  // namespace platform::desktop
