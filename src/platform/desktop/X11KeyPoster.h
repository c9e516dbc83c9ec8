#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/desktop/KeyPoster.h"

namespace platform::desktop {

class X11Display;

// Key strokes through the XTest extension of the X server named by $DISPLAY.
// A key is pressed where it types its symbol unmodified; a symbol no key of
// the keyboard types that way (F13 on most PC keyboards, a keypad digit
// without Num Lock, a US bracket on another layout) is given a spare key
// code, which keeps it while the poster lives: applications read the new key
// map only when they handle the stroke.
class X11KeyPoster : public KeyPoster {
public:
    X11KeyPoster();
    ~X11KeyPoster() override;

    // Modifier keys the user holds that the flags do not name are let go for
    // the stroke and pressed again after it, so the target sees exactly the flags.
    // Our own taps hear none of it as the user's (X11PostedKeys).
    bool postKeyStroke(std::int64_t keycode, std::uint64_t flags) override;

private:
    struct Spare {
        unsigned keycode;
        unsigned long keysym;
    };

    X11Display* display();
    std::optional<unsigned> spareKeycodeFor(X11Display& x, unsigned long keysym);
    void releaseSpares();

    std::unique_ptr<X11Display> display_;
    std::vector<Spare> spares_;
};

}  // namespace platform::desktop
