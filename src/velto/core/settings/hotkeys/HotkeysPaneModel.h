#pragma once

#include <QObject>
#include <array>
#include <functional>
#include <optional>
#include <string_view>

#include "velto/core/ActionHotkeyMonitor.h"
#include "velto/core/Hotkey.h"

namespace platform::desktop {
class UserDefaults;
}

namespace velto {

// The hotkeys pane's four bindings, read once when the pane is built and
// then changed only by the pane, and the binding the capture sheet is open
// for. The push-to-talk binding is stored here; an action binding is stored
// by the receiver of the action callback. Main thread only.
class HotkeysPaneModel : public QObject {
    Q_OBJECT

public:
    enum class CaptureTarget { ptt, toggle, cancel, repaste };

    // `onCapture` is told when the sheet opens (true) and when it goes
    // (false): after the binding it captured is applied, or with the model.
    HotkeysPaneModel(platform::desktop::UserDefaults& defaults, std::function<void(const Hotkey&)> onHotkeyChange,
                     std::function<void(ActionKind, const Hotkey&)> onActionHotkeyChange, std::function<void(bool)> onCapture,
                     QObject* parent = nullptr);
    ~HotkeysPaneModel() override;

    const Hotkey& current(CaptureTarget target) const;
    const Hotkey& current(ActionKind kind) const { return current(target(kind)); }
    const std::optional<CaptureTarget>& captureTarget() const { return captureTarget_; }

    // Stores (push-to-talk only), shows and reports the binding.
    void apply(CaptureTarget target, const Hotkey& hotkey);
    // A preset tile: the push-to-talk binding, also when already chosen.
    void selectPreset(const Hotkey& preset) { apply(CaptureTarget::ptt, preset); }
    bool isSelected(const Hotkey& preset) const;
    // Equal to none of the presets.
    bool isCustom(const Hotkey& hotkey) const;
    // The row's binding is its kind's built-in one.
    static bool isDefault(ActionKind kind, const Hotkey& hotkey);
    void reset(ActionKind kind);

    // The sheet opens for the target; a capture applies and closes it.
    void openCapture(CaptureTarget target);
    void captured(const Hotkey& hotkey);
    void closeCapture();

    static CaptureTarget target(ActionKind kind);
    static std::string_view sheetTitle(CaptureTarget target);
    static std::string_view rawValue(CaptureTarget target);

signals:
    void bindingsChanged();
    void captureTargetChanged();

private:
    void applyAction(ActionKind kind, const Hotkey& hotkey);

    platform::desktop::UserDefaults& defaults_;
    std::function<void(const Hotkey&)> onHotkeyChange_;
    std::function<void(ActionKind, const Hotkey&)> onActionHotkeyChange_;
    std::function<void(bool)> onCapture_;
    std::array<Hotkey, 4> current_;  // by CaptureTarget
    std::optional<CaptureTarget> captureTarget_;
};

}  // namespace velto
