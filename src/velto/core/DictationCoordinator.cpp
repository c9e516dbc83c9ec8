#include "velto/core/DictationCoordinator.h"

#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "korvane/shared/TextTrimming.h"
#include "platform/desktop/Accessibility.h"
#include "platform/desktop/ApplicationIdentities.h"
#include "platform/desktop/DesktopLog.h"
#include "platform/desktop/SpeechRecognizer.h"
#include "platform/desktop/UserDefaults.h"
#include "platform/desktop/Workspace.h"
#include "platform/sys/Error.h"
#include "velto/core/ASREngine.h"
#include "velto/core/ActionExecutor.h"
#include "velto/core/ActionRegistry.h"
#include "velto/core/AppleSpeechEngine.h"
#include "velto/core/AudioRecorder.h"
#include "velto/core/FocusDetector.h"
#include "velto/core/FormattingRules.h"
#include "velto/core/HotkeySuspension.h"
#include "velto/core/LiveSession.h"
#include "velto/core/MainTask.h"
#include "velto/core/MenuBarControlling.h"
#include "velto/core/OverlayVariant.h"
#include "velto/core/RecordingOverlay.h"
#include "velto/core/SpokenShortcuts.h"
#include "velto/core/TextInjector.h"
#include "velto/core/TranscriptPresenting.h"
#include "velto/core/TranscriptStore.h"
#include "velto/core/Vocabulary.h"

namespace velto {

using Phase = MenuBarViewState::Phase;

namespace {

void log(platform::log::OsLogType type, const std::string& message) {
    platform::desktop::logDesktop(type, "DictationCoordinator", message);
}

// Holds a flag up for as long as it lives.
class RaisedFlag {
public:
    explicit RaisedFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~RaisedFlag() { flag_ = false; }
    RaisedFlag(const RaisedFlag&) = delete;
    RaisedFlag& operator=(const RaisedFlag&) = delete;

private:
    bool& flag_;
};

}  // namespace

DictationCoordinator::DictationCoordinator(Dependencies dependencies)
    : d_(std::move(dependencies)),
      hotkeySuspension_(std::make_unique<HotkeySuspension>(d_.taps, d_.hotkey, d_.actionMonitor)),
      engine_(std::exchange(d_.engine, nullptr)),
      engineKind_(d_.engineKind) {
    if (!d_.makeEngine)
        d_.makeEngine = [services = d_.engineServices](EnginePreference preference) { return velto::makeEngine(preference, services); };
    if (!d_.clock) d_.clock = systemWallClock();
}

DictationCoordinator::~DictationCoordinator() {
    // Gone mid-recording (the application quits): the speech it holds goes too.
    if (partialTask_) partialTask_->cancel();
    if (liveSession_) {
        auto cancelling = liveSession_->cancel();
    }
    if (isRecording_ && currentURL_) {
        if (auto failure = failureOf([this] { d_.recorder.stop(); }))
            log(platform::log::OsLogType::error, "Stopping the recording failed: " + platform::describe(failure));
        AudioRecorder::cleanup(*currentURL_);
    }
}

std::exception_ptr DictationCoordinator::failureOf(const std::function<void()>& operation) {
    try {
        operation();
        return nullptr;
    } catch (...) {
        return std::current_exception();
    }
}

void DictationCoordinator::setPhase(Phase phase) {
    d_.menuBar.state().setPhase(phase);
    d_.menuBar.updateButton(phase);
}

bool DictationCoordinator::isBusy() const {
    return isRecording_ || isProcessing_ || starting_ || ending_;
}

void DictationCoordinator::setPhaseUnlessBusy(Phase phase) {
    if (!isBusy()) setPhase(std::move(phase));
}

QCoro::Task<> DictationCoordinator::startSession(RecordingSource source) {
    if (isProcessing_ || isRecording_ || ending_) co_return;
    if (starting_) {
        pendingPressSource_ = source;
        co_return;
    }
    auto self = shared_from_this();
    RaisedFlag starting(starting_);
    pendingPressSource_ = source;
    co_await beginRecording();
    pendingPressSource_ = RecordingSource::none;
}

QCoro::Task<> DictationCoordinator::beginRecording() {
    reconcileForSessionStart();
    if (warmupTask_) {
        setPhase(Phase::preparing());
        // A warm-up that replaced the awaited one is waited for as well.
        while (auto warmup = warmupTask_) {
            co_await warmup->completion();
            if (warmupTask_ == warmup) break;
        }
        if (pendingPressSource_ == RecordingSource::none) {
            setPhase(Phase::idle());
            co_return;
        }
    }

    bool partialsUnavailable = false;
    if (partialTranscriptsEnabled(d_.defaults)) {
        std::exception_ptr failure;
        try {
            auto engine = engine_;
            if (auto session = co_await engine->startLive()) {
                liveSession_ = session;
                d_.recorder.onBuffer = [session](const platform::audio::PcmBuffer& buffer) { session->append(buffer); };
                startPartialTask(session);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            liveSession_.reset();
            d_.recorder.onBuffer = nullptr;
            if (engineKind_ != EnginePreference::parakeetTdtV3) {
                d_.overlay.hide();
                setPhase(Phase::error("Live transcription failed: " + platform::describe(failure)));
                co_return;
            }
            // The batch engine's session only feeds the partial texts.
            partialsUnavailable = true;
        }
        if (pendingPressSource_ == RecordingSource::none) {
            co_await discardLiveSession();
            setPhase(Phase::idle());
            co_return;
        }
    }

    // The recorder asks the sound server off the main thread, so the key may
    // go up (or another request join) while this waits.
    std::filesystem::path url;
    std::exception_ptr failure;
    try {
        url = co_await d_.recorder.start();
    } catch (const SerialWorker::Gone&) {
        co_return;  // the recorder went with the application: nothing here is left to touch
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await discardLiveSession();
        setPhase(Phase::error(platform::describe(failure)));
        co_return;
    }
    if (pendingPressSource_ == RecordingSource::none) {
        // Released before the recorder ran: nothing was meant to be recorded.
        if (auto stopFailure = failureOf([this] { d_.recorder.stop(); }))
            log(platform::log::OsLogType::error, "Stopping the withdrawn recording failed: " + platform::describe(stopFailure));
        AudioRecorder::cleanup(url);
        co_await discardLiveSession();
        setPhase(Phase::idle());
        co_return;
    }

    // A request that joined on the way decides the source.
    recordingSource_ = std::exchange(pendingPressSource_, RecordingSource::none);
    currentURL_ = url;
    isRecording_ = true;
    d_.actionMonitor.isRecording = true;
    startTime_ = d_.clock();
    setPhase(Phase::recording());
    d_.overlay.showRecording();
    if (partialsUnavailable) d_.overlay.updatePartial("Live partials unavailable");
}

void DictationCoordinator::startPartialTask(std::shared_ptr<LiveSession> session) {
    partialTask_ = MainTask::start([session, weak = weak_from_this()](MainTask& task) -> QCoro::Task<> {
        auto partials = session->partials();
        while (!task.isCancelled()) {
            auto text = co_await partials->next();
            if (!text || task.isCancelled()) co_return;
            if (auto self = weak.lock()) self->d_.overlay.updatePartial(*text);
        }
    });
}

void DictationCoordinator::dropLiveSession() {
    liveSession_.reset();
    d_.recorder.onBuffer = nullptr;
    if (partialTask_) {
        partialTask_->cancel();
        partialTask_.reset();
    }
}

QCoro::Task<> DictationCoordinator::discardLiveSession() {
    auto session = liveSession_;
    if (session) co_await session->cancel();
    dropLiveSession();
}

QCoro::Task<> DictationCoordinator::endSession() {
    if (!isRecording_ || !currentURL_) co_return;
    auto self = shared_from_this();
    RaisedFlag ending(ending_);
    const std::filesystem::path url = *currentURL_;
    const double duration = startTime_ ? std::chrono::duration<double>(d_.clock() - *startTime_).count() : 0;
    isRecording_ = false;
    recordingSource_ = RecordingSource::none;
    d_.actionMonitor.isRecording = false;
    currentURL_.reset();
    d_.recorder.onBuffer = nullptr;

    if (auto stopFailure = failureOf([this] { d_.recorder.stop(); })) {
        // The file stays: nobody can tell what it holds.
        co_await discardLiveSession();
        d_.overlay.hide();
        setPhase(Phase::error(platform::describe(stopFailure)));
        co_return;
    }
    if (duration < d_.minDuration) {
        co_await discardLiveSession();
        AudioRecorder::cleanup(url);
        d_.overlay.hide();
        setPhase(Phase::idle());
        co_return;
    }

    isProcessing_ = true;
    setPhase(Phase::transcribing());
    d_.overlay.showTranscribing();

    std::string text;
    std::exception_ptr failure;
    try {
        if (engineKind_ == EnginePreference::parakeetTdtV3) {
            co_await discardLiveSession();
            auto engine = engine_;
            text = co_await engine->transcribe(url);
        } else {
            auto session = liveSession_;
            text = co_await transcribeWithFallbacks(session, url);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    dropLiveSession();
    if (failure) {
        d_.overlay.hide();
        d_.popup.show("[transcription failed: " + platform::describe(failure) + "]");
        AudioRecorder::cleanup(url);
        setPhase(Phase::error("transcription failed"));
        isProcessing_ = false;
        co_return;
    }

    const std::string trimmed = korvane::TextTrimming::trimmingWhitespaceAndNewlines(text);
    AudioRecorder::cleanup(url);
    d_.overlay.hide();
    if (trimmed.empty()) {
        d_.popup.show("(no speech detected)");
        setPhase(Phase::idle());
        isProcessing_ = false;
        co_return;
    }
    deliver(trimmed, duration);
}

QCoro::Task<std::string> DictationCoordinator::transcribeWithFallbacks(std::shared_ptr<LiveSession> session, std::filesystem::path url) {
    std::exception_ptr firstError;
    if (session) {
        try {
            co_return co_await session->endAudio();
        } catch (...) {
            firstError = std::current_exception();
        }
    }
    try {
        auto engine = engine_;
        co_return co_await engine->transcribe(url);
    } catch (...) {
        if (!firstError) firstError = std::current_exception();
    }
    if (engineKind_ == EnginePreference::parakeetStreaming && d_.engineServices.speech &&
        d_.engineServices.speech->authorizationStatus() == platform::desktop::SpeechAuthorizationStatus::authorized) {
        std::exception_ptr fallbackError;
        try {
            auto fallback = std::make_shared<AppleSpeechEngine>(AppleSpeechEngine::standardDisplayName, AppleSpeechEngine::standardLocale,
                                                                d_.engineServices);
            co_return co_await fallback->transcribe(url);
        } catch (...) {
            fallbackError = std::current_exception();
        }
        log(platform::log::OsLogType::info, "The on-device fallback failed as well: " + platform::describe(fallbackError));
    }
    std::rethrow_exception(firstError);
}

void DictationCoordinator::deliver(const std::string& text, double duration) {
    if (auto action = d_.actions.match(text)) {
        runAction(*action);
        setPhase(Phase::idle());
        isProcessing_ = false;
        return;
    }
    const std::string replaced = d_.vocabulary.apply(text);
    const FormattingProfile profile = d_.formatting.profileForFrontmostApp();
    const std::string formatted = FormattingRules::apply(profile.rules, replaced);
    const std::vector<InjectionSegment> segments = d_.shortcuts.tokenize(formatted);
    const std::string display = SpokenShortcuts::displayForm(segments);
    d_.transcripts.record(display, duration);
    d_.actionMonitor.hasLastTranscript = true;

    // Handed over, the paste holds no dictation back while it waits for the
    // target to read: a dictation started meanwhile pastes after it. Should
    // the keyboard have left the window by its turn, the text is shown instead.
    auto undelivered = [weak = weak_from_this(), display] {
        if (auto self = weak.lock()) self->d_.popup.show(display);
    };
    if (decidePasteTarget() == PasteTarget::popup) {
        d_.popup.show(display);
    } else if (std::any_of(segments.begin(), segments.end(), [](const InjectionSegment& segment) { return segment.isKey(); })) {
        d_.injector.startPasteSequence(segments, std::move(undelivered));
    } else {
        d_.injector.startPaste(formatted, std::move(undelivered));
    }
    setPhase(Phase::idle());
    isProcessing_ = false;
}

void DictationCoordinator::runAction(const Action& action) {
    MainTask::start([self = shared_from_this(), action](MainTask&) -> QCoro::Task<> {
        switch (action.type) {
            case ActionType::applescript:
                self->d_.executor.runAppleScript(action.body);
                break;
            case ActionType::shell:
                co_await self->d_.executor.runShell(action.body);
                break;
            case ActionType::url:
                self->d_.executor.openURL(action.body);
                break;
        }
    });
}

DictationCoordinator::PasteTarget DictationCoordinator::decidePasteTarget() {
    if (!d_.accessibility.isProcessTrusted()) return PasteTarget::popup;
    if (d_.focusDetector.currentFocus() == FocusedElementKind::textInput) return PasteTarget::paste;
    const auto frontmost = d_.workspace.frontmostApplication();
    if (!frontmost) return PasteTarget::popup;
    // Our own windows (a popup the window manager still calls active, the
    // settings) never take the text: it would land nowhere.
    if (frontmost->processIdentifier == long(getpid())) return PasteTarget::popup;
    const auto& id = frontmost->bundleIdentifier;
    if (id && platform::desktop::matchesApplication(systemComponentIds, *id)) return PasteTarget::popup;
    return PasteTarget::paste;
}

}  // namespace velto
