#pragma once

#include <QObject>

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
    // meanwhile; while one of our taps holds the keyboard for this thread's
    // answer, from the event loop once it has. Our own taps hear none of it
    // as the user's (X11PostedKeys).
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
    // The raw key events of strokes whose keys have yet to settle: ours are
    // taken, the user's tell what the user holds.
    struct Watch {
        std::unique_ptr<X11PostedKeys::Reader> ours;
        KeyStates held{};
        std::vector<unsigned> touched;
    };
    enum class Settling { done, deferred };
    // Reads the raw key events queued so far.
    void readKeyEvents(X11Display& x, Watch& watch);
    // Posts what brings the touched keys to what the user holds, until the
    // server agrees; deferred while one of our taps holds the keyboard until
    // this thread answers it.
    Settling settle(X11Display& x, Watch& watch);
    // Settles the watched keys now, or once this thread has answered.
    void settleWatched();
    void stopWatching();

    std::function<void()> keysRead_;
    std::unique_ptr<X11Display> display_;
    int opcode_ = 0;  // XInput 2's; 0 while unknown
    std::vector<Spare> spares_;
    std::optional<Watch> watch_;
    bool retrying_ = false;
    QObject retries_;  // ends the retries with the poster
};

}  // namespace platform::desktop
