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

    // Nothing when no window has the keyboard.
    static std::optional<Owner> current();
    // Gives it the keyboard if it still can take it; a window that went or
    // no longer shows cannot, and the window manager chooses then.
    static void giveTo(const Owner& owner);
};

}  // namespace platform::desktop
