#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop/EventTap.h"
#include "platform/sys/Error.h"
#include "velto/core/Hotkey.h"
#include "velto/core/HotkeyEpoch.h"
#include "velto/core/kit/Animator.h"

namespace velto {

enum class ActionKind { toggle, cancel, repaste };

inline constexpr std::array<ActionKind, 3> allActionKinds{ActionKind::toggle, ActionKind::cancel, ActionKind::repaste};
std::string_view rawValue(ActionKind kind);
std::optional<ActionKind> actionKindFromRawValue(std::string_view raw);

// The toggle, cancel and re-paste hotkeys. A matched key stroke is swallowed
// (both halves) when its binding's consume test answers true at that moment,
// and then its trigger runs on the key-down; otherwise the stroke reaches the
// focused application. A binding acts only on presses that begin after it was
// installed: the press that chose it (in the settings) may reach the monitor
// later. Main thread only; the tests and triggers run within the event's
// delivery, so they must answer at once.
class ActionHotkeyMonitor {
public:
    struct Binding {
        Hotkey hotkey;
        std::function<bool()> consume;
        std::function<void()> trigger;
    };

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

    explicit ActionHotkeyMonitor(platform::desktop::EventTapFactory& taps, MonotonicClock clock = steadyClock());
    ~ActionHotkeyMonitor();

    bool isRecording = false;
    bool hasLastTranscript = false;

    // Installed bindings by the kind's raw value.
    const std::map<std::string, Binding>& bindings() const { return bindings_; }
    // Replaces the kind's binding at once; it acts on keys pressed from then on.
    void setBinding(ActionKind kind, Binding binding);

    // Creates the tap; nothing when it exists. There is no stop. Throws StartError.
    void start();
    bool isRunning() const { return tap_ != nullptr; }

    // While suspended (a hotkey capture sheet shows, and every key is its
    // own) no binding acts and no key is intercepted, also after setBinding
    // meanwhile. Resuming binds every binding anew: a press made meanwhile
    // never acts. Answers the window system's time of the change (0: unknown).
    std::uint32_t setSuspended(bool suspended);
    bool isSuspended() const { return suspended_; }

private:
    bool handleEvent(const platform::desktop::KeyEvent& event);
    bool handleKeyEvent(const platform::desktop::KeyEvent& event);
    void handleModifierEvent(const platform::desktop::KeyEvent& event);
    bool pressedSinceBound(const std::string& name, const platform::desktop::KeyEvent& event) const;
    std::uint32_t updateInterceptedKeys();

    platform::desktop::EventTapFactory& taps_;
    MonotonicClock clock_;
    std::map<std::string, Binding> bindings_;
    std::map<std::string, bool> modifierPressed_;
    // When each binding was installed (a server time 0: before the tap).
    std::map<std::string, HotkeyEpoch> boundAt_;
    bool suspended_ = false;
    std::unique_ptr<platform::desktop::ActiveEventTap> tap_;
};

}  // namespace velto
