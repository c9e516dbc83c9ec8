#pragma once

#include "platform/desktop/EventTap.h"

namespace platform::desktop {

// Event taps on the X server named by $DISPLAY. Listening uses XInput 2 raw key
// events on the root window, so every key reaches the focused window untouched;
// intercepting uses synchronous passive key grabs, each grabbed press answered
// at once with "swallow" or "replay". Taps must be made on a thread running a
// Qt event loop (the main thread); their handlers run there.
class X11EventTapFactory : public EventTapFactory {
public:
    // Listening needs an X server with XInput 2; there is nothing to ask for.
    void requestListenEventAccess() override {}
    bool preflightListenEventAccess() override;

    std::unique_ptr<EventTap> createListenOnlyTap(std::uint64_t eventMask, KeyEventHandler handler) override;
    std::unique_ptr<ActiveEventTap> createActiveTap(KeyEventFilter filter) override;

    // The Input Monitoring probe: an X display with XInput 2.
    static bool displayWithXInput2Available();
};

}  // namespace platform::desktop
