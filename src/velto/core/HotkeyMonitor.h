#pragma once

#include <functional>
#include <memory>

#include "platform/desktop/EventTap.h"
#include "platform/sys/Error.h"
#include "velto/core/Hotkey.h"

namespace velto {

// Watches the whole keyboard for the push-to-talk hotkey and reports its
// press and release. It only listens: every key goes on to the focused
// application. Main thread only.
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

    HotkeyMonitor(platform::desktop::EventTapFactory& taps, Hotkey hotkey);
    ~HotkeyMonitor();

    // Each runs as its own task on the main thread, after the transition.
    std::function<void()> onPress;
    std::function<void()> onRelease;
    // To change it while running: set it, clear isPressed, then stop() and start().
    Hotkey hotkey;
    bool isPressed = false;

    // Installs the tap; nothing when one is installed. Throws StartError.
    void start();
    // Removes the tap and forgets the pressed state.
    void stop();
    bool isRunning() const { return tap_ != nullptr; }

private:
    void handleEvent(const platform::desktop::KeyEvent& event);
    void deliver(const std::function<void()>& callback);

    platform::desktop::EventTapFactory& taps_;
    std::unique_ptr<platform::desktop::EventTap> tap_;
};

}  // namespace velto
