#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "velto/core/ActionHotkeyMonitor.h"
#include "velto/core/EnginePreference.h"
#include "velto/core/EngineServices.h"
#include "velto/core/Hotkey.h"
#include "velto/core/MenuBarViewState.h"
#include "velto/core/WallClock.h"

namespace platform::desktop {
class Accessibility;
class EventTapFactory;
class TimerScheduler;
class UserDefaults;
class Workspace;
}  // namespace platform::desktop

namespace velto {

class ASREngine;
class ActionExecutor;
class ActionRegistry;
class AudioRecorder;
class EngineState;
class FocusDetector;
class FormattingRules;
class HotkeyMonitor;
class HotkeySuspension;
class LiveSession;
class MainTask;
class MenuBarControlling;
class RecordingOverlay;
class SpokenShortcuts;
class TextInjector;
class TranscriptPresenting;
class TranscriptStore;
class Vocabulary;
struct Action;

// Turns a press of the push-to-talk key (or the toggle hotkey) into a
// recording, the recording into text, and delivers the text: pasted, shown in
// the popup, or run as a voice action. It also installs the hotkeys, warms up
// and switches engines, and runs the cancel and re-paste actions. Main thread
// only; hold it in a shared pointer (its callbacks hold it weakly).
class DictationCoordinator : public std::enable_shared_from_this<DictationCoordinator> {
public:
    // What started the running recording.
    enum class RecordingSource { none, ptt, toggle };

    static constexpr double standardMinDuration = 0.2;
    static constexpr std::chrono::milliseconds hotkeyRetryInterval{2000};
    static constexpr const char* inputMonitoringRequiredText =
        "Input monitoring unavailable · needs an X11 display with XInput2, Ravik will activate automatically";
    // System components: text goes to the popup there unless a text field has the focus.
    static constexpr const char* systemComponentIds[] = {"com.apple.finder",        "com.apple.dock",
                                                         "com.apple.loginwindow",   "com.apple.screensaver.engine",
                                                         "com.apple.WindowManager", "com.apple.systempreferences",
                                                         "com.apple.systemuiserver"};

    // The collaborators; every reference must outlive the coordinator.
    struct Dependencies {
        HotkeyMonitor& hotkey;
        AudioRecorder& recorder;
        std::shared_ptr<ASREngine> engine;
        EnginePreference engineKind;
        EngineState& engineState;
        FocusDetector& focusDetector;
        TextInjector& injector;
        TranscriptPresenting& popup;
        RecordingOverlay& overlay;
        ActionRegistry& actions;
        Vocabulary& vocabulary;
        FormattingRules& formatting;
        SpokenShortcuts& shortcuts;
        ActionExecutor& executor;
        MenuBarControlling& menuBar;
        TranscriptStore& transcripts;
        ActionHotkeyMonitor& actionMonitor;
        // The monitors' taps; the hotkeys' suspension follows the keys there too.
        platform::desktop::EventTapFactory& taps;
        platform::desktop::UserDefaults& defaults;
        platform::desktop::Accessibility& accessibility;
        platform::desktop::Workspace& workspace;
        // The on-device recognizer's service backs the streaming engine's last
        // fallback; the timers pace the hotkey retries.
        EngineServices engineServices;
        // Makes the engine of a preference; velto::makeEngine over engineServices when empty.
        std::function<std::shared_ptr<ASREngine>(EnginePreference)> makeEngine = {};
        WallClock clock = {};
        double minDuration = standardMinDuration;
    };

    explicit DictationCoordinator(Dependencies dependencies);
    ~DictationCoordinator();
    DictationCoordinator(const DictationCoordinator&) = delete;
    DictationCoordinator& operator=(const DictationCoordinator&) = delete;

    // Hooks into the recorder and the hotkey monitors, warms up the engine,
    // binds the action hotkeys and installs the event taps. Once per run.
    QCoro::Task<> start();

    // A start request: ignored while a recording runs or a transcript is
    // processed. While another request is still on its way to a recording
    // (waiting for the warm-up, the live session or the recorder), this one
    // joins it and its source is the one the recording starts with.
    QCoro::Task<> startSession(RecordingSource source);
    // Ends the running recording and delivers its text.
    QCoro::Task<> endSession();
    // The final text of the recording: the live session's, else the engine's
    // for the file, else (streaming engine) the on-device recognizer's; the
    // first error when all fail. Untrimmed.
    QCoro::Task<std::string> transcribeWithFallbacks(std::shared_ptr<LiveSession> session, std::filesystem::path url);

    // A new push-to-talk hotkey, already stored by the caller.
    void rebindHotkey(const Hotkey& hotkey);
    // Stores the action's new hotkey and binds it; the next key event uses it.
    void rebindActionHotkey(ActionKind kind, const Hotkey& hotkey);
    // While a hotkey capture sheet shows every key is the sheet's: none is
    // intercepted and no hotkey acts, nor after it until every key pressed
    // meanwhile is up. A push-to-talk recording still ends at its key's release.
    void setHotkeysSuspended(bool suspended);
    // Switches to the selected engine when it is not the one in use.
    void reconcileForSessionStart();
    // The files of the preference's models were deleted: engines using them let go.
    QCoro::Task<> didDeleteModel(EnginePreference preference);

    bool isRecording() const { return isRecording_; }
    bool isProcessing() const { return isProcessing_; }
    // A start or an end is under way, possibly suspended between its steps.
    bool isStartingOrEnding() const { return starting_ || ending_; }
    RecordingSource recordingSource() const { return recordingSource_; }
    RecordingSource pendingPressSource() const { return pendingPressSource_; }
    const std::shared_ptr<ASREngine>& engine() const { return engine_; }
    EnginePreference engineKind() const { return engineKind_; }
    const std::optional<std::filesystem::path>& currentURL() const { return currentURL_; }
    const std::optional<std::chrono::system_clock::time_point>& startTime() const { return startTime_; }
    const std::shared_ptr<LiveSession>& liveSession() const { return liveSession_; }
    const std::shared_ptr<MainTask>& warmupTask() const { return warmupTask_; }
    const std::shared_ptr<MainTask>& permissionPollTask() const { return permissionPollTask_; }
    const std::shared_ptr<MainTask>& partialTask() const { return partialTask_; }

private:
    enum class PasteTarget { paste, popup };

    // Session (DictationCoordinator.cpp).
    // Steps from the warm-up to a running recorder; nothing runs when the
    // request was withdrawn on the way.
    QCoro::Task<> beginRecording();
    // Cancels the live session and its partial texts.
    QCoro::Task<> discardLiveSession();
    void dropLiveSession();
    void startPartialTask(std::shared_ptr<LiveSession> session);
    void deliver(const std::string& text, double duration);
    void runAction(const Action& action);
    PasteTarget decidePasteTarget();
    void setPhase(MenuBarViewState::Phase phase);
    // Only while no session is under way: the taps' news must not cover a
    // recording's or a transcription's phase.
    void setPhaseUnlessBusy(MenuBarViewState::Phase phase);
    bool isBusy() const;

    // Bindings and engine readiness (DictationCoordinator+Bindings.cpp).
    QCoro::Task<> installHotkey();
    bool startActionMonitor();
    void beginPermissionPoll();
    void installActionBinding(ActionKind kind);
    void warmupCurrentEngine();
    QCoro::Task<> cancelRecording();
    QCoro::Task<> repasteLast();
    void handleRelease();
    void handleToggle();
    // The error the operation throws; null when it succeeds.
    static std::exception_ptr failureOf(const std::function<void()>& operation);
    // Starts a main-thread task running the operation while the coordinator exists.
    void spawn(std::function<QCoro::Task<>(DictationCoordinator&)> operation);

    // The collaborators; engine and engineKind live on below, replaceable.
    Dependencies d_;
    std::unique_ptr<HotkeySuspension> hotkeySuspension_;
    std::shared_ptr<ASREngine> engine_;
    EnginePreference engineKind_;

    std::optional<std::filesystem::path> currentURL_;
    bool isRecording_ = false;
    bool isProcessing_ = false;
    std::shared_ptr<LiveSession> liveSession_;
    std::shared_ptr<MainTask> partialTask_;
    std::shared_ptr<MainTask> permissionPollTask_;
    std::shared_ptr<MainTask> warmupTask_;
    RecordingSource recordingSource_ = RecordingSource::none;
    RecordingSource pendingPressSource_ = RecordingSource::none;
    std::optional<std::chrono::system_clock::time_point> startTime_;
    // A start or an end (or cancel) is under way across its suspensions; the
    // other flags alone leave gaps in which a second request would slip through.
    bool starting_ = false;
    bool ending_ = false;
};

}  // namespace velto
