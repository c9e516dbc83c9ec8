#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "velto/core/OverlayVariant.h"
#include "velto/core/PermissionState.h"
#include "velto/core/settings/SettingsPane.h"
#include "velto/core/settings/SettingsServices.h"

namespace velto {

class ActionRegistry;
class EngineState;
class FormattingRules;
class SettingsWindow;
class SpokenShortcuts;
class TranscriptStore;
class Vocabulary;
struct Hotkey;
enum class ActionKind;

// Owns the settings window: at most one at a time, built on request and
// thrown away when the user closes it. While it is open the application is a
// regular one and the permission grants are polled. The application keeps one
// controller for the whole run and sets the five callbacks, which panes reach
// through their context. Main thread only.
class SettingsWindowController : public QObject {
    Q_OBJECT

public:
    // The application's objects the panes edit, shared with the dictation pipeline.
    struct SharedObjects {
        TranscriptStore& transcripts;
        ActionRegistry& actions;
        Vocabulary& vocabulary;
        FormattingRules& formatting;
        SpokenShortcuts& shortcuts;
        PermissionState& permissions;
        EngineState& engineState;
    };

    // The shared objects and services must outlive the controller; it owns none.
    SettingsWindowController(const SharedObjects& objects, SettingsServices services, QObject* parent = nullptr);
    ~SettingsWindowController() override;

    // Brings the window forward, building it at `initialPane` when none is
    // open; an open window keeps its pane.
    void show(SettingsPane initialPane);
    // The open window, or none.
    SettingsWindow* window() const { return window_.get(); }
    // The open window's close: polling is released and, when no other window
    // of the application shows, it becomes an accessory again. Anything else
    // changes nothing.
    void windowWillClose(QWidget& closing);

    // Read when a pane fires them.
    std::function<void(const Hotkey&)> onHotkeyChange = [](const Hotkey&) {};
    std::function<void(ActionKind, const Hotkey&)> onActionHotkeyChange = [](ActionKind, const Hotkey&) {};
    std::function<void(bool)> onHotkeyCapture = [](bool) {};
    std::function<void(OverlayVariant)> onOverlayVariantChange = [](OverlayVariant) {};
    std::function<void()> onOpenOnboarding = [] {};

private:
    SharedObjects objects_;
    SettingsServices services_;
    std::unique_ptr<SettingsWindow> window_;
    // Closed windows waiting for the event loop to delete them; their panes
    // use the services, so none may outlive the controller.
    std::vector<QPointer<SettingsWindow>> closed_;
    PermissionState::PollingHold pollingHold_;
};

}  // namespace velto
