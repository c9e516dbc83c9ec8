#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "DataHome.h"
#include "platform/desktop/DesktopAppleScriptRunner.h"
#include "platform/desktop/InMemoryUserDefaults.h"
#include "support/TemporaryDirectory.h"
#include "support/desktop/FakeAccessibility.h"
#include "support/desktop/FakeApplicationLauncher.h"
#include "support/desktop/FakeAudioInput.h"
#include "support/desktop/FakeEventTapFactory.h"
#include "support/desktop/FakeKeyPoster.h"
#include "support/desktop/FakePasteboard.h"
#include "support/desktop/FakeSpeechRecognitionService.h"
#include "support/desktop/FakeUrlOpener.h"
#include "support/desktop/FakeUserNotificationCenter.h"
#include "support/desktop/FakeWorkspace.h"
#include "support/desktop/ManualTimerScheduler.h"
#include "support/velto/FakeEngine.h"
#include "support/velto/FakeIndicators.h"
#include "velto/core/ActionExecutor.h"
#include "velto/core/ActionHotkeyMonitor.h"
#include "velto/core/ActionRegistry.h"
#include "velto/core/AudioRecorder.h"
#include "velto/core/DictationCoordinator.h"
#include "velto/core/EngineState.h"
#include "velto/core/FocusDetector.h"
#include "velto/core/FormattingRules.h"
#include "velto/core/HotkeyMonitor.h"
#include "velto/core/ModifierFlags.h"
#include "velto/core/RecordingOverlay.h"
#include "velto/core/SpokenShortcuts.h"
#include "velto/core/TextInjector.h"
#include "velto/core/TranscriptStore.h"
#include "velto/core/Vocabulary.h"

namespace velto {
inline void PrintTo(const MenuBarViewState::Phase& phase, std::ostream* out) {
    static const char* names[] = {"error", "idle", "preparing", "recording", "transcribing"};
    *out << names[int(phase.kind())];
    if (!phase.errorText().empty()) *out << " \"" << phase.errorText() << '"';
}
}  // namespace velto

namespace coordinatortest {

using Phase = velto::MenuBarViewState::Phase;
using Source = velto::DictationCoordinator::RecordingSource;

// Lets every queued task and resumption run.
inline void settle() {
    for (int i = 0; i < 40; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The whole application around one coordinator: real monitors, recorder,
// injector, stores and overlay driver over fake services, a scripted engine
// and a virtual clock. The user is in a focused text field of "Notes".
struct Harness {
    DataHome home;
    std::shared_ptr<testsupport::ManualTimerScheduler> timers = std::make_shared<testsupport::ManualTimerScheduler>();
    velto::WallClock clock = [timers = timers] {
        return std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000)) + timers->now();
    };
    platform::desktop::InMemoryUserDefaults defaults;
    testsupport::FakeEventTapFactory taps;
    velto::HotkeyMonitor hotkey{taps, velto::Hotkey::pushToTalkDefault()};
    velto::ActionHotkeyMonitor actionMonitor{taps};
    testsupport::FakeAudioInput microphone;
    testsupport::TemporaryDirectory recordings{"ravik-recordings"};
    velto::AudioRecorder recorder{microphone, recordings.path()};
    std::shared_ptr<testsupport::FakeEngine> engine = std::make_shared<testsupport::FakeEngine>();
    std::shared_ptr<testsupport::FakeUserNotificationCenter> notifications = std::make_shared<testsupport::FakeUserNotificationCenter>();
    velto::EngineState engineState{defaults, notifications};
    std::shared_ptr<testsupport::FakeSpeechRecognitionService> speech = std::make_shared<testsupport::FakeSpeechRecognitionService>();
    testsupport::FakeAccessibility accessibility;
    testsupport::FakeWorkspace workspace;
    velto::FocusDetector focus{accessibility, velto::FocusDetector::standardTextInputRoles()};
    std::vector<std::string> output;  // pasteboard writes and posted keys, in order
    testsupport::FakePasteboard pasteboard{&output};
    testsupport::FakeKeyPoster keys{&output};
    // Fixed waits take no time; a wait for the target's read runs on the virtual clock.
    velto::TextInjector injector{pasteboard, keys, 150, 30, 15, [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; }, 5000, timers};
    testsupport::FakeTranscriptPresenter popup;
    std::shared_ptr<testsupport::FakeMenuBar> menuBar = std::make_shared<testsupport::FakeMenuBar>();
    testsupport::FakeOverlayPresenters presenters;
    velto::RecordingOverlay overlay{defaults, presenters.factory(), menuBar, velto::OverlayVariant::pill, clock};
    velto::ActionRegistry actions{clock};
    velto::Vocabulary vocabulary{clock};
    velto::FormattingRules formatting{[this] { return workspace.frontmost ? workspace.frontmost->bundleIdentifier : std::nullopt; }, clock};
    velto::SpokenShortcuts shortcuts{clock};
    velto::TranscriptStore transcripts{[this] { return workspace.frontmost ? workspace.frontmost->localizedName : std::nullopt; }, clock};
    std::shared_ptr<testsupport::FakeApplicationLauncher> launcher = std::make_shared<testsupport::FakeApplicationLauncher>();
    std::shared_ptr<testsupport::FakeUrlOpener> urls = std::make_shared<testsupport::FakeUrlOpener>();
    velto::ActionExecutor executor{std::make_shared<platform::desktop::DesktopAppleScriptRunner>(launcher), urls};
    // The engines made for a selection, by preference.
    std::vector<velto::EnginePreference> madeEngines;
    std::shared_ptr<testsupport::FakeEngine> nextEngine = std::make_shared<testsupport::FakeEngine>("Next Engine");
    std::shared_ptr<velto::DictationCoordinator> coordinator;

    explicit Harness(velto::EnginePreference kind = velto::EnginePreference::appleSpeech) {
        accessibility.focused = testsupport::FakeAccessibility::Element{"AXTextField", {}, {}, {}, {}};
        workspace.frontmost = platform::desktop::RunningApplication{"org.example.Notes", "Notes", 4242};
        engineState.setLive(kind);
        engineState.setSelected(kind);
        coordinator = make(kind);
    }

    // Queued work runs while everything it may touch still exists.
    ~Harness() {
        microphone.letGo();
        settle();
    }

    // Lets every queued task and resumption run, and the recorder's start
    // reach its end unless the microphone holds it.
    void settle() const {
        coordinatortest::settle();
        QDeadlineTimer deadline(10000);
        while (recorder.isStarting() && !(microphone.isHolding() && microphone.isAsked()) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            coordinatortest::settle();
        }
    }

    // A coordinator running `withEngine` (default: the scripted engine).
    std::shared_ptr<velto::DictationCoordinator> make(velto::EnginePreference kind,
                                                      std::shared_ptr<velto::ASREngine> withEngine = nullptr) {
        return std::make_shared<velto::DictationCoordinator>(velto::DictationCoordinator::Dependencies{
            .hotkey = hotkey,
            .recorder = recorder,
            .engine = withEngine ? withEngine : engine,
            .engineKind = kind,
            .engineState = engineState,
            .focusDetector = focus,
            .injector = injector,
            .popup = popup,
            .overlay = overlay,
            .actions = actions,
            .vocabulary = vocabulary,
            .formatting = formatting,
            .shortcuts = shortcuts,
            .executor = executor,
            .menuBar = *menuBar,
            .transcripts = transcripts,
            .actionMonitor = actionMonitor,
            .taps = taps,
            .defaults = defaults,
            .accessibility = accessibility,
            .workspace = workspace,
            .engineServices = {speech, timers},
            .makeEngine = [this](velto::EnginePreference preference) -> std::shared_ptr<velto::ASREngine> {
                madeEngines.push_back(preference);
                return nextEngine;
            },
            .clock = clock});
    }

    // Starts the coordinator and lets the first warm-up finish.
    void start() {
        auto starting = coordinator->start();
        settle();
    }

    // Push-to-talk: the right Command key.
    void press() {
        taps.send(testsupport::keys::modifier(54, true, velto::ModifierFlags::command));
        settle();
    }
    void release() {
        taps.send(testsupport::keys::modifier(54, false));
        settle();
    }
    // A key event as the server reports it, to every tap; whether it was swallowed.
    bool key(const platform::desktop::KeyEvent& event) {
        taps.send(event);
        bool swallowed = taps.sendToActive(event).value_or(false);
        settle();
        return swallowed;
    }
    // A whole key stroke to the action tap; whether it was swallowed.
    bool stroke(std::int64_t keycode, std::uint64_t flags = 0) {
        bool swallowed = taps.sendToActive(testsupport::keys::down(keycode, flags)).value_or(false);
        taps.sendToActive(testsupport::keys::up(keycode, flags));
        settle();
        return swallowed;
    }
    bool toggle() { return stroke(49, velto::ModifierFlags::command | velto::ModifierFlags::shift); }
    bool escape() { return stroke(53); }
    bool repaste() { return stroke(15, velto::ModifierFlags::command | velto::ModifierFlags::shift); }

    // Audio for the recording: one buffer of a steady tone.
    void speak(float amplitude = 0.1f) {
        platform::audio::PcmBuffer buffer(*microphone.format, 4800);
        buffer.setFrameLength(4800);
        for (std::uint32_t i = 0; i < 4800; ++i) buffer.floatChannelData(0)[i] = (i % 2 ? amplitude : -amplitude);
        microphone.deliver(buffer);
        settle();
    }
    void wait(std::chrono::milliseconds duration) {
        timers->advance(duration);
        settle();
    }
    // Press, speak for a second, release.
    void dictate() {
        press();
        speak();
        wait(std::chrono::seconds(1));
        release();
    }

    // The engine's next live session, ending with the text.
    std::shared_ptr<testsupport::FakeLiveSession> liveSession(std::string finalText) {
        auto session = std::make_shared<testsupport::FakeLiveSession>();
        session->finalText = std::move(finalText);
        engine->session = session;
        return session;
    }

    std::vector<std::filesystem::path> recordingFiles() const {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(recordings.path())) files.push_back(entry.path());
        return files;
    }
    // The phases the menu bar was redrawn with, in order.
    std::vector<Phase> phases() const { return menuBar->buttons; }
    Phase phase() const { return menuBar->viewState.phase(); }
};

// Nothing of a session is left behind.
inline void expectIdle(const Harness& h) {
    EXPECT_FALSE(h.coordinator->isRecording());
    EXPECT_FALSE(h.coordinator->isProcessing());
    EXPECT_EQ(h.coordinator->recordingSource(), Source::none);
    EXPECT_EQ(h.coordinator->pendingPressSource(), Source::none);
    EXPECT_FALSE(h.coordinator->currentURL());
    EXPECT_FALSE(h.coordinator->liveSession());
    EXPECT_FALSE(h.coordinator->partialTask());
    EXPECT_FALSE(h.actionMonitor.isRecording);
    EXPECT_EQ(h.overlay.phase(), velto::RecordingOverlay::Phase::hidden);
    EXPECT_FALSE(h.microphone.isCapturing());
}

}  // namespace coordinatortest
