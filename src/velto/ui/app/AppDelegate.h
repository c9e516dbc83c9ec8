#pragma once

#include <QObject>
#include <memory>

#include "velto/core/ActionExecutor.h"
#include "velto/core/ActionHotkeyMonitor.h"
#include "velto/core/ActionRegistry.h"
#include "velto/core/AudioRecorder.h"
#include "velto/core/EngineState.h"
#include "velto/core/FocusDetector.h"
#include "velto/core/FormattingRules.h"
#include "velto/core/HotkeyMonitor.h"
#include "velto/core/MenuBarViewState.h"
#include "velto/core/PermissionState.h"
#include "velto/core/RecordingOverlay.h"
#include "velto/core/SpokenShortcuts.h"
#include "velto/core/TextInjector.h"
#include "velto/core/TranscriptStore.h"
#include "velto/core/Vocabulary.h"
#include "velto/core/settings/SettingsPane.h"
#include "velto/core/settings/engines/EngineDownloads.h"
#include "velto/ui/app/AppServices.h"

namespace platform::desktop {
class ScheduledTimer;
}

namespace velto {

class DictationCoordinator;
class MainTask;
class MenuBarController;
class OnboardingWindowController;
class SettingsWindowController;
class TranscriptPopup;

// The application: owns every long-lived store for the whole run, builds the
// coordinator and its collaborators when launching finishes, wires the menu
// bar, the engine state and the windows together, and starts dictation once
// onboarding is done. Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    static constexpr double minimumRecordingDuration = 0.2;
    static constexpr std::chrono::milliseconds settingsHookDelay{300};
    static constexpr const char* onboardingCompletedKey = "onboarding.completed";
    static constexpr const char* openSettingsVariable = "VELTO_OPEN_SETTINGS";

    // Builds the stores, loading their files; installs no tap, opens no window.
    explicit AppDelegate(AppServices services, QObject* parent = nullptr);
    ~AppDelegate() override;

    void applicationDidFinishLaunching();
    // A second start of the program asks the running one for its history.
    void anotherInstanceStarted() { showSettings(SettingsPane::history); }
    // Closing the last window never quits: the tray item offers quitting.
    static bool applicationShouldTerminateAfterLastWindowClosed() { return false; }

    TranscriptStore& transcripts() { return transcripts_; }
    MenuBarViewState& menuBarState() { return menuBarState_; }
    PermissionState& permissions() { return permissions_; }
    ActionRegistry& actions() { return actions_; }
    Vocabulary& vocabulary() { return vocabulary_; }
    FormattingRules& formatting() { return formatting_; }
    SpokenShortcuts& shortcuts() { return shortcuts_; }
    EngineState& engineState() { return engineState_; }
    EngineDownloads& engineDownloads() { return engineDownloads_; }
    const std::shared_ptr<MenuBarController>& menuBar() const { return menuBar_; }
    const std::shared_ptr<DictationCoordinator>& coordinator() const { return coordinator_; }
    TextInjector* injector() const { return injector_.get(); }
    RecordingOverlay* overlay() const { return overlay_.get(); }
    OnboardingWindowController* onboarding() const { return onboarding_.get(); }
    SettingsWindowController* settings() const { return settings_.get(); }
    bool coordinatorStarted() const { return coordinatorStarted_; }
    // The task running the coordinator's start, once started.
    const std::shared_ptr<MainTask>& coordinatorStart() const { return coordinatorStart_; }

private:
    void showOnboarding();
    void showSettings(SettingsPane initialPane);
    void startCoordinator();
    void wireEngineState();
    void scheduleSettingsHook();

    AppServices s_;

    // The stores, in the order they are built; never replaced.
    TranscriptStore transcripts_;
    MenuBarViewState menuBarState_;
    PermissionState permissions_;
    ActionRegistry actions_;
    Vocabulary vocabulary_;
    FormattingRules formatting_;
    SpokenShortcuts shortcuts_;
    EngineState engineState_;
    // One for the whole run: downloads outlive the settings window.
    EngineDownloads engineDownloads_;

    // The coordinator's collaborators, built when launching finishes.
    std::shared_ptr<MenuBarController> menuBar_;
    std::unique_ptr<AudioRecorder> recorder_;
    std::unique_ptr<FocusDetector> focusDetector_;
    std::unique_ptr<TextInjector> injector_;
    std::unique_ptr<TranscriptPopup> popup_;
    std::unique_ptr<ActionExecutor> executor_;
    std::unique_ptr<ActionHotkeyMonitor> actionMonitor_;
    std::unique_ptr<HotkeyMonitor> hotkey_;
    std::unique_ptr<RecordingOverlay> overlay_;
    // The looks of the recording indicator, also for the settings' test bench.
    RecordingOverlay::PresenterFactory overlayPresenters_;
    std::shared_ptr<DictationCoordinator> coordinator_;

    std::unique_ptr<OnboardingWindowController> onboarding_;
    std::unique_ptr<SettingsWindowController> settings_;
    bool coordinatorStarted_ = false;
    std::shared_ptr<MainTask> coordinatorStart_;
    std::unique_ptr<platform::desktop::ScheduledTimer> settingsHook_;
};

}  // namespace velto
