#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace platform::desktop {

// The one translation between the application's virtual key codes and event
// flags and X11 key symbols and modifier state. Command listens as Super and
// posts as Control, so a stored command-V pastes in X11 applications.
namespace x11keys {

using KeySym = unsigned long;  // X11's KeySym

// Which X modifier bits the server uses for Alt, Super and the lock keys;
// the defaults are the usual mapping.
struct ModifierMasks {
    unsigned alt = 1u << 3;      // Mod1
    unsigned super = 1u << 6;    // Mod4
    unsigned numLock = 1u << 4;  // Mod2
    unsigned capsLock = 1u << 1; // Lock
    unsigned scrollLock = 0;     // usually unmapped
    bool operator==(const ModifierMasks&) const = default;
};

std::optional<KeySym> keysymForVirtualKey(std::int64_t keycode);
std::optional<std::int64_t> virtualKeyForKeysym(KeySym keysym);

// The flag bit a modifier key sets (Right Command 54 gives command); nothing
// for keys that are no modifier.
std::optional<std::uint64_t> flagForModifierKey(std::int64_t keycode);

// Listening: the event flags of an X modifier state, and back (for grabs).
std::uint64_t flagsForState(unsigned state, const ModifierMasks& masks);
unsigned stateForFlags(std::uint64_t flags, const ModifierMasks& masks);
// Every combination of the lock modifiers, so a grab works whatever is locked.
std::vector<unsigned> lockCombinations(const ModifierMasks& masks);

// Posting: the modifier keys to hold for these flags, in press order.
std::vector<KeySym> keysymsForPostedFlags(std::uint64_t flags);

}  // namespace x11keys
}  // namespace platform::desktop
