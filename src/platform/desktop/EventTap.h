#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/desktop/KeyEvent.h"

namespace platform::desktop {

// An installed tap: events flow to its handler while the object lives.
// Handlers run on the thread that created the tap, within its event loop.
class EventTap {
public:
    virtual ~EventTap() = default;
    // Hands the handler, before it returns, every event the window system
    // made until now that has not reached it yet.
    virtual void catchUp() {}
    // The physical keys (KeyEvent::physicalKey) down now, as the window
    // system says; nothing when it cannot tell. Asks the window system each
    // time: not for every event.
    virtual std::optional<std::vector<std::int64_t>> keysDown() { return std::nullopt; }
};

using KeyEventHandler = std::function<void(const KeyEvent&)>;
// Answers whether the event is swallowed (true) or passed on (false).
using KeyEventFilter = std::function<bool(const KeyEvent&)>;

struct KeyCombo {
    std::int64_t keycode = 0;
    std::uint64_t modifiers = 0;  // EventFlags bits, matched exactly
    bool operator==(const KeyCombo&) const = default;
};

// A tap that may swallow key strokes. The window system only lets it decide
// about the combinations it intercepts; every modifier change and every other
// key event reaches the filter for information only (its answer is ignored).
class ActiveEventTap : public EventTap {
public:
    // Takes effect before it returns. Answers the window system's time of the
    // change (0: unknown): every key event made before it carries that time or
    // an earlier one, though it may reach the filter only afterwards.
    virtual std::uint32_t setInterceptedKeys(std::vector<KeyCombo> combos) = 0;
};

class EventTapFactory {
public:
    virtual ~EventTapFactory() = default;

    // Asks the system for the right to listen to the keyboard; may show a prompt.
    virtual void requestListenEventAccess() = 0;
    virtual bool preflightListenEventAccess() = 0;

    // Nothing when the system refuses the tap.
    virtual std::unique_ptr<EventTap> createListenOnlyTap(std::uint64_t eventMask, KeyEventHandler handler) = 0;
    virtual std::unique_ptr<ActiveEventTap> createActiveTap(KeyEventFilter filter) = 0;
};

}  // namespace platform::desktop
