#include <utility>

#include "platform/desktop/DesktopLog.h"
#include "platform/desktop/UserDefaults.h"
#include "platform/sys/Error.h"
#include "velto/core/ASREngine.h"
#include "velto/core/ActionKindDefaults.h"
#include "velto/core/AudioRecorder.h"
#include "velto/core/DictationCoordinator.h"
#include "velto/core/EngineState.h"
#include "velto/core/HotkeyMonitor.h"
#include "velto/core/HotkeySuspension.h"
#include "velto/core/LiveSession.h"
#include "velto/core/MainTask.h"
#include "velto/core/MainThread.h"
#include "velto/core/MenuBarControlling.h"
#include "velto/core/RecordingOverlay.h"
#include "velto/core/StreamingManagerHolder.h"
#include "velto/core/StreamingSidecarHolder.h"
#include "velto/core/TextInjector.h"
#include "velto/core/TranscriptPresenting.h"
#include "velto/core/TranscriptStore.h"

namespace velto {

using Phase = MenuBarViewState::Phase;

namespace {

void log(platform::log::OsLogType type, const std::string& message) {
    platform::desktop::logDesktop(type, "DictationCoordinator", message);
}

bool isInputMonitoringDenial(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const HotkeyMonitor::StartError& startError) {
        return startError.kind() == HotkeyMonitor::StartError::Kind::inputMonitoringDenied;
    } catch (...) {
        return false;
    }
}

}  // namespace

void DictationCoordinator::spawn(std::function<QCoro::Task<>(DictationCoordinator&)> operation) {
    MainTask::start([weak = weak_from_this(), operation = std::move(operation)](MainTask&) -> QCoro::Task<> {
        auto self = weak.lock();
        if (!self) co_return;
        co_await operation(*self);
    });
}

QCoro::Task<> DictationCoordinator::start() {
    auto self = shared_from_this();
    std::weak_ptr<DictationCoordinator> weak = self;
    // Runs on the capture thread: only the hop to the main thread happens there.
    d_.recorder.onLevel = [weak](float level) {
        startOnMainThread([weak, level] {
            if (auto coordinator = weak.lock()) {
                coordinator->d_.overlay.update(level);
                coordinator->d_.menuBar.setRecordingTintLevel(level);
            }
        });
    };
    d_.hotkey.onPress = [weak] {
        if (auto coordinator = weak.lock())
            coordinator->spawn([](DictationCoordinator& c) { return c.startSession(RecordingSource::ptt); });
    };
    d_.hotkey.onRelease = [weak] {
        if (auto coordinator = weak.lock()) coordinator->handleRelease();
    };
    warmupCurrentEngine();
    d_.actionMonitor.hasLastTranscript = d_.transcripts.latest().has_value();
    for (ActionKind kind : {ActionKind::toggle, ActionKind::cancel, ActionKind::repaste}) installActionBinding(kind);
    co_await installHotkey();
}

void DictationCoordinator::handleRelease() {
    spawn([](DictationCoordinator& c) -> QCoro::Task<> {
        if (c.pendingPressSource_ == RecordingSource::ptt) {
            c.pendingPressSource_ = RecordingSource::none;
            co_return;
        }
        if (c.recordingSource_ == RecordingSource::ptt) co_await c.endSession();
    });
}

void DictationCoordinator::handleToggle() {
    spawn([](DictationCoordinator& c) -> QCoro::Task<> {
        switch (c.recordingSource_) {
            case RecordingSource::none:
                co_await c.startSession(RecordingSource::toggle);
                break;
            case RecordingSource::ptt:
                break;
            case RecordingSource::toggle:
                co_await c.endSession();
                break;
        }
    });
}

QCoro::Task<> DictationCoordinator::installHotkey() {
    if (auto failure = failureOf([this] { d_.hotkey.start(); })) {
        if (isInputMonitoringDenial(failure)) {
            setPhase(Phase::error(inputMonitoringRequiredText));
            beginPermissionPoll();
        } else {
            setPhase(Phase::error(platform::describe(failure)));
        }
        co_return;
    }
    // A dead action tap is shown and retried like the push-to-talk tap, so
    // the action hotkeys never stay without effect unnoticed.
    if (!startActionMonitor()) {
        beginPermissionPoll();
        co_return;
    }
    setPhase(Phase::idle());
    if (permissionPollTask_) {
        permissionPollTask_->cancel();
        permissionPollTask_.reset();
    }
}

bool DictationCoordinator::startActionMonitor() {
    auto failure = failureOf([this] { d_.actionMonitor.start(); });
    if (!failure) return true;
    const std::string text = platform::describe(failure);
    log(platform::log::OsLogType::error, "The action hotkeys could not be installed: " + text);
    setPhaseUnlessBusy(Phase::error(text));
    return false;
}

void DictationCoordinator::beginPermissionPoll() {
    if (permissionPollTask_) {
        permissionPollTask_->cancel();
        permissionPollTask_.reset();
    }
    permissionPollTask_ = MainTask::start([weak = weak_from_this(), timers = d_.engineServices.timers](MainTask& task) -> QCoro::Task<> {
        for (;;) {
            if (task.isCancelled()) co_return;
            co_await sleepFor(timers, hotkeyRetryInterval, task.shared_from_this());
            if (task.isCancelled()) co_return;
            auto self = weak.lock();
            if (!self) co_return;
            // Each start does nothing when its tap runs already.
            if (failureOf([&self] { self->d_.hotkey.start(); })) continue;
            if (!self->startActionMonitor()) continue;
            self->setPhaseUnlessBusy(Phase::idle());
            co_return;
        }
    });
}

void DictationCoordinator::rebindHotkey(const Hotkey& hotkey) {
    d_.hotkey.hotkey = hotkey;
    d_.hotkey.isPressed = false;
    if (d_.hotkey.isRunning()) {
        d_.hotkey.stop();
        if (auto failure = failureOf([this] { d_.hotkey.start(); })) {
            // Push-to-talk must not stay dead: retried like at start-up.
            setPhaseUnlessBusy(Phase::error(platform::describe(failure)));
            beginPermissionPoll();
            return;
        }
    }
    d_.menuBar.state().setHotkeyHint("Hold " + hotkey.label() + " to dictate");
    setPhaseUnlessBusy(Phase::idle());
}

void DictationCoordinator::rebindActionHotkey(ActionKind kind, const Hotkey& hotkey) {
    encodeHotkey(d_.defaults, hotkey, defaultsKey(kind));
    installActionBinding(kind);
}

void DictationCoordinator::setHotkeysSuspended(bool suspended) {
    hotkeySuspension_->setCapturing(suspended);
}

void DictationCoordinator::installActionBinding(ActionKind kind) {
    const auto stored = decodeHotkey(d_.defaults, defaultsKey(kind));
    ActionHotkeyMonitor::Binding binding{stored ? *stored : defaultHotkey(kind), {}, {}};
    std::weak_ptr<DictationCoordinator> weak = weak_from_this();
    ActionHotkeyMonitor& monitor = d_.actionMonitor;
    switch (kind) {
        case ActionKind::toggle:
            binding.consume = [] { return true; };
            binding.trigger = [weak] {
                if (auto self = weak.lock()) self->handleToggle();
            };
            break;
        case ActionKind::cancel:
            binding.consume = [&monitor] { return monitor.isRecording; };
            binding.trigger = [weak] {
                if (auto self = weak.lock()) self->spawn([](DictationCoordinator& c) { return c.cancelRecording(); });
            };
            break;
        case ActionKind::repaste:
            binding.consume = [&monitor] { return monitor.hasLastTranscript; };
            binding.trigger = [weak] {
                if (auto self = weak.lock()) self->spawn([](DictationCoordinator& c) { return c.repasteLast(); });
            };
            break;
    }
    d_.actionMonitor.setBinding(kind, std::move(binding));
}

QCoro::Task<> DictationCoordinator::cancelRecording() {
    if (!isRecording_ || !currentURL_) co_return;
    auto self = shared_from_this();
    ending_ = true;
    const std::filesystem::path url = *currentURL_;
    isRecording_ = false;
    recordingSource_ = RecordingSource::none;
    d_.actionMonitor.isRecording = false;
    currentURL_.reset();
    d_.recorder.onBuffer = nullptr;
    if (auto failure = failureOf([this] { d_.recorder.stop(); }))
        log(platform::log::OsLogType::error, "Stopping the cancelled recording failed: " + platform::describe(failure));
    co_await discardLiveSession();
    AudioRecorder::cleanup(url);
    d_.overlay.hide();
    ending_ = false;
    setPhase(Phase::idle());
}

QCoro::Task<> DictationCoordinator::repasteLast() {
    const auto latest = d_.transcripts.latest();
    if (!latest) co_return;
    if (decidePasteTarget() == PasteTarget::popup) {
        d_.popup.show(latest->text);
        co_return;
    }
    if (!co_await d_.injector.paste(latest->text)) d_.popup.show(latest->text);
}

void DictationCoordinator::reconcileForSessionStart() {
    if (!d_.engineState.needsReload()) return;
    const EnginePreference selected = d_.engineState.selected();
    engine_ = d_.makeEngine(selected);
    engineKind_ = selected;
    d_.menuBar.state().setEngineName(engine_->displayName());
    d_.engineState.setLive(selected);
    warmupCurrentEngine();
}

void DictationCoordinator::warmupCurrentEngine() {
    if (warmupTask_) warmupTask_->cancel();
    warmupTask_ = MainTask::start([engine = engine_, weak = weak_from_this()](MainTask& task) -> QCoro::Task<> {
        try {
            co_await engine->prepare();
        } catch (...) {
            log(platform::log::OsLogType::info,
                "Warming up " + engine->displayName() + " failed: " + platform::describe(std::current_exception()));
        }
        // A later warm-up that replaced this one keeps its handle.
        if (auto self = weak.lock(); self && self->warmupTask_.get() == &task) self->warmupTask_.reset();
    });
}

QCoro::Task<> DictationCoordinator::didDeleteModel(EnginePreference preference) {
    if (preference != EnginePreference::parakeetStreaming) co_return;
    auto self = shared_from_this();
    if (auto holder = std::dynamic_pointer_cast<StreamingSidecarHolder>(engine_)) co_await holder->dropStreamingSidecar();
    if (auto holder = std::dynamic_pointer_cast<StreamingManagerHolder>(engine_)) co_await holder->dropManager();
}

}  // namespace velto
