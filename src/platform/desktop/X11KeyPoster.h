#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/desktop/KeyPoster.h"
#include "platform/desktop/X11PostedKeys.h"

namespace platform::desktop {

class X11Display;

// Key strokes through the XTest extension of the X server named by $DISPLAY.
// A key is pressed where it types its symbol unmodified; a symbol no key of
// the keyboard types that way (F13 on most PC keyboards, a keypad digit
// without Num Lock, a US bracket on another layout) is given a spare key
// code, which keeps it while the poster lives: applications read the new key
// map only when they handle the stroke. Main thread only.
class X11KeyPoster : public KeyPoster {
public:
    // `keysRead`, when given, runs in each stroke once the poster has read
    // which keys are down and before it sends anything: the moment a user's
    // own key change is the hardest to tell apart.
    explicit X11KeyPoster(std::function<void()> keysRead = {});
    ~X11KeyPoster() override;

    std::optional<KeyTarget> keyboardTarget() override;
    // The target check and the stroke are one step for every other client
    // (the server is held meanwhile), so no focus change comes between them.
    // Modifier keys the user holds that the flags do not name are let go for
    // the stroke, so the target sees exactly the flags; afterwards every key
    // the stroke touched is as the user holds it then, whatever the user did
    // meanwhile. Our own taps hear none of it as the user's (X11PostedKeys).
    PostOutcome postKeyStroke(std::int64_t keycode, std::uint64_t flags, const KeyTarget& target) override;

private:
    struct Spare {
        unsigned keycode;
        unsigned long keysym;
    };
    using KeyStates = std::array<bool, 256>;

    X11Display* display();
    std::optional<KeyTarget> targetNow(X11Display& x);
    std::optional<unsigned> spareKeycodeFor(X11Display& x, unsigned long keysym);
    void releaseSpares();
    // Sends the events, as this process's own, and waits for the server to have them.
    void post(X11Display& x, const std::vector<X11PostedKeys::Key>& keys);
    // Reads the raw key events queued so far: ours are taken, the user's
    // change what the user holds.
    void readKeyEvents(X11Display& x, X11PostedKeys::Reader& ours, KeyStates& held);
    // Posts what brings the touched keys to what the user holds, until the
    // server agrees.
    void settle(X11Display& x, X11PostedKeys::Reader& ours, KeyStates& held, const std::vector<unsigned>& touched);

    std::function<void()> keysRead_;
    std::unique_ptr<X11Display> display_;
    int opcode_ = 0;  // XInput 2's; 0 while unknown
    std::vector<Spare> spares_;
};

}  // namespace platform::desktop
