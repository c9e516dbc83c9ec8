#pragma once

#include <optional>

namespace platform::desktop {

// The X server's input focus, read and given on a connection of our own, so
// that a window of ours on its way out can hand the keyboard back to where
// it came from. Nothing off X11. Main thread only.
class X11InputFocus {
public:
    struct Owner {
        unsigned long window = 0;  // a window, or the pointer's root window
        int revertTo = 0;
    };
    // Where the focus goes should the window go (X's RevertToParent).
    static constexpr int revertToParent = 2;

    // Nothing when no window has the keyboard.
    static std::optional<Owner> current();
    // Gives it the keyboard if it still can take it; a window that went or
    // no longer shows cannot (false), and the window manager chooses then.
    static bool giveTo(const Owner& owner);

    // Follows, from now on, which window has the keyboard, so that a window
    // can learn which had it just before it took it, however often the user
    // went back and forth meanwhile.
    static void followFocus();
    // Starts finding what focusBefore(window) answers, so that what the
    // caller does meanwhile (a key held as the window leaves) adds nothing to
    // its wait; the answer covers what the focus did until about now.
    static void askFocusBefore(unsigned long window);
    // The window that had the keyboard just before `window` last took it: 0
    // when none did since it was followed; nothing when not followed, or
    // `window` never had it since. The answer to the last askFocusBefore
    // about the window, if it was not read yet; else found now.
    static std::optional<unsigned long> focusBefore(unsigned long window);
};

}  // namespace platform::desktop
