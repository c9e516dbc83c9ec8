#pragma once

#include <chrono>

#include "platform/desktop/EventTap.h"

namespace platform::desktop {

// Event taps on the X server named by $DISPLAY. Listening uses XInput 2 raw key
// events on the root window, so every key reaches the focused window untouched;
// intercepting uses synchronous passive key grabs, each grabbed press answered
// with "swallow" or "replay" from a thread of the tap's own, within the
// decision timeout whatever the handler's thread is doing. Taps must be made on
// a thread running a Qt event loop (the main thread); their handlers run there.
// The key events this process posts (X11KeyPoster) are not the user's: a
// listening handler never gets them, and an intercepted one goes on to the
// focused window without the filter being asked.
class X11EventTapFactory : public EventTapFactory {
public:
    // How long a grabbed press (which freezes the keyboard) waits for the
    // filter before it goes on to the focused window.
    static constexpr std::chrono::milliseconds standardDecisionTimeout{250};

    explicit X11EventTapFactory(std::chrono::milliseconds decisionTimeout = standardDecisionTimeout)
        : decisionTimeout_(decisionTimeout) {}

    // Listening needs an X server with XInput 2; there is nothing to ask for.
    void requestListenEventAccess() override {}
    bool preflightListenEventAccess() override;

    std::unique_ptr<EventTap> createListenOnlyTap(std::uint64_t eventMask, KeyEventHandler handler) override;
    std::unique_ptr<ActiveEventTap> createActiveTap(KeyEventFilter filter) override;

    // The Input Monitoring probe: an X display with XInput 2.
    static bool displayWithXInput2Available();

    // While a keyboard hold takes a key's repeats, the intercepting taps let
    // go of their grabs of that X key code (the server lets one client alone
    // grab a key with given modifiers), and take them back after. Each returns
    // once every tap has; never call them from a tap's filter.
    static void lendKey(unsigned xKeycode);
    static void takeKeyBack(unsigned xKeycode);

private:
    std::chrono::milliseconds decisionTimeout_;
};

}  // namespace platform::desktop
