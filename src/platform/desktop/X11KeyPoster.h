#pragma once

#include <memory>

#include "platform/desktop/KeyPoster.h"

namespace platform::desktop {

class X11Display;

// Key strokes through the XTest extension of the X server named by $DISPLAY.
class X11KeyPoster : public KeyPoster {
public:
    X11KeyPoster();
    ~X11KeyPoster() override;

    // Modifier keys the user holds that the flags do not name are let go for
    // the stroke and pressed again after it, so the target sees exactly the flags.
    bool postKeyStroke(std::int64_t keycode, std::uint64_t flags) override;

private:
    X11Display* display();

    std::unique_ptr<X11Display> display_;
};

}  // namespace platform::desktop
