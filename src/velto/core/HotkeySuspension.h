#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "platform/desktop/EventTap.h"

class QObject;

namespace velto {

class ActionHotkeyMonitor;
class HotkeyMonitor;

// Holds every hotkey back while a hotkey capture sheet shows, where every key
// is the sheet's, and after it until each key pressed meanwhile is up: the
// rest of a chord begun in the sheet acts on nothing. The keys are followed
// as the physical keys they are, whatever the keyboard mapping does, and the
// window system's own word that one is up counts where its release never
// came. A key down from before the sheet holds nothing back, and
// push-to-talk's release owed for an earlier press still ends its
// recording. Main thread only.
class HotkeySuspension {
public:
    HotkeySuspension(platform::desktop::EventTapFactory& taps, HotkeyMonitor& pushToTalk, ActionHotkeyMonitor& actions);
    ~HotkeySuspension();
    HotkeySuspension(const HotkeySuspension&) = delete;
    HotkeySuspension& operator=(const HotkeySuspension&) = delete;

    // A capture sheet shows (true) or has gone (false).
    void setCapturing(bool capturing);
    bool isSuspended() const { return suspended_; }

private:
    void handle(const platform::desktop::KeyEvent& event);
    // Forgets the keys the window system says are up; then resumes when none is left.
    void resumeOnceKeysAreUp();
    void resume();

    platform::desktop::EventTapFactory& taps_;
    HotkeyMonitor& pushToTalk_;
    ActionHotkeyMonitor& actions_;
    bool capturing_ = false;
    bool suspended_ = false;
    // Physical keys pressed while a sheet showed that are still down.
    std::set<std::int64_t> pressed_;
    // Follows every key while suspended.
    std::unique_ptr<platform::desktop::EventTap> tap_;
    // Queued work dies with it.
    std::unique_ptr<QObject> context_;
};

}  // namespace velto
