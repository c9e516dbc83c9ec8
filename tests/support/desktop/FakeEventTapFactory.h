#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/desktop/EventTap.h"

namespace testsupport {

// Event taps fed by the test: send() hands an event to every live tap that
// would receive it, as the window system would. The keys down, which the taps
// tell, follow every event made, whichever tap reads it or none.
class FakeEventTapFactory : public platform::desktop::EventTapFactory {
public:
    FakeEventTapFactory();
    ~FakeEventTapFactory() override;

    bool listenAccessGranted = true;
    bool refuseTaps = false;
    bool refuseActiveTaps = false;  // only the active ones
    int accessRequests = 0;

    void requestListenEventAccess() override { ++accessRequests; }
    bool preflightListenEventAccess() override { return listenAccessGranted; }
    std::unique_ptr<platform::desktop::EventTap> createListenOnlyTap(std::uint64_t eventMask,
                                                                     platform::desktop::KeyEventHandler handler) override;
    std::unique_ptr<platform::desktop::ActiveEventTap> createActiveTap(platform::desktop::KeyEventFilter filter) override;

    // To the live listen-only taps whose mask takes the event's type.
    void send(const platform::desktop::KeyEvent& event);
    // Made, but not read by the live listen-only taps yet: each reads it when
    // it catches up, or at readLateEvents().
    void sendLate(const platform::desktop::KeyEvent& event);
    void readLateEvents();
    // Made, but lost on the way: no tap ever reads it.
    void sendLost(const platform::desktop::KeyEvent& event);
    // To the live active tap: whether the event was swallowed. Every event
    // reaches the filter; modifier changes always pass.
    std::optional<bool> sendToActive(const platform::desktop::KeyEvent& event);

    int liveListenTaps() const;
    std::vector<std::uint64_t> listenTapMasks() const;
    int activeTapsCreated() const { return activeTapsCreated_; }
    // What the live active tap intercepts; nothing without one.
    std::optional<std::vector<platform::desktop::KeyCombo>> interceptedKeys() const;
    // The window system's time, which the active tap tells for each change of
    // its keys (0: unknown, as it starts).
    void setTime(std::uint32_t time);

    struct Registry;

private:
    std::shared_ptr<Registry> registry_;
    int activeTapsCreated_ = 0;
};

// Events as the window system reports them. Each key's physical number is
// its key code, as long as the mapping is the one it starts with (onKey).
namespace keys {
inline platform::desktop::KeyEvent keyEvent(platform::desktop::KeyEventType type, std::int64_t code, std::uint64_t flags, bool modifierDown,
                                            bool repeat) {
    platform::desktop::KeyEvent event{type, code, flags, modifierDown, repeat};
    event.physicalKey = code;
    return event;
}
inline platform::desktop::KeyEvent down(std::int64_t code, std::uint64_t flags = 0, bool repeat = false) {
    return keyEvent(platform::desktop::KeyEventType::keyDown, code, flags, false, repeat);
}
inline platform::desktop::KeyEvent up(std::int64_t code, std::uint64_t flags = 0) {
    return keyEvent(platform::desktop::KeyEventType::keyUp, code, flags, false, false);
}
// A modifier key going down or up.
inline platform::desktop::KeyEvent modifier(std::int64_t code, bool isDown, std::uint64_t flags = 0) {
    return keyEvent(platform::desktop::KeyEventType::flagsChanged, code, flags, isDown, false);
}
// The event made by the physical key given, which the keyboard mapping now
// reports as the event's key.
inline platform::desktop::KeyEvent onKey(std::int64_t physicalKey, platform::desktop::KeyEvent event) {
    event.physicalKey = physicalKey;
    return event;
}
// The event stamped with the window system's time.
inline platform::desktop::KeyEvent at(std::uint32_t time, platform::desktop::KeyEvent event) {
    event.time = time;
    return event;
}
}  // namespace keys

}  // namespace testsupport
