#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/desktop/EventTap.h"
#include "platform/sys/Error.h"
#include "velto/core/Hotkey.h"
#include "velto/core/HotkeyEpoch.h"
#include "velto/core/kit/Animator.h"

namespace velto {

// Watches the whole keyboard for the push-to-talk hotkey and reports its
// press and release. It only listens: every key goes on to the focused
// application. A combination's modifiers count at its press only; the release
// of its key ends it, whatever is held then. Main thread only.
class HotkeyMonitor {
public:
    class StartError : public platform::Error {
    public:
        enum class Kind { inputMonitoringDenied, tapCreationFailed };
        static StartError inputMonitoringDenied();
        static StartError tapCreationFailed();
        Kind kind() const { return kind_; }

    private:
        StartError(Kind kind, std::string text) : Error(std::move(text)), kind_(kind) {}
        Kind kind_;
    };

    HotkeyMonitor(platform::desktop::EventTapFactory& taps, Hotkey hotkey, MonotonicClock clock = steadyClock());
    ~HotkeyMonitor();

    // Each runs as its own task on the main thread, after the transition.
    std::function<void()> onPress;
    std::function<void()> onRelease;
    // To change it while running: set it, clear isPressed, then stop() and start().
    Hotkey hotkey;
    bool isPressed = false;

    // Installs the tap; nothing when one is installed. Throws StartError.
    void start();
    // Removes the tap and forgets the pressed state. The release owed for a
    // reported press is still reported once a tap runs again, whatever the
    // hotkey is by then, so a recording ends with the key that began it.
    void stop();
    bool isRunning() const { return tap_ != nullptr; }

    // While suspended a press is not reported, nor later its key's repeats
    // or release; the release owed for an earlier press still is. Resuming
    // at `serverTime` (the window system's; 0: unknown), a press made before
    // it that is heard only now is one made while suspended.
    void setSuspended(bool suspended, std::uint32_t serverTime = 0);
    bool isSuspended() const { return suspended_; }

private:
    void handleEvent(const platform::desktop::KeyEvent& event);
    void deliver(const std::function<void()>& callback);

    platform::desktop::EventTapFactory& taps_;
    std::unique_ptr<platform::desktop::EventTap> tap_;
    MonotonicClock clock_;
    bool suspended_ = false;
    HotkeyEpoch resumedAt_;
    // The hotkey of the press reported last, until its release is reported.
    std::optional<Hotkey> owedRelease_;
};

}  // namespace velto
