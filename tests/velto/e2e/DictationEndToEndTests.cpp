#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProcess>
#include <chrono>
#include <cstdio>

#include "platform/desktop/DesktopAppleScriptRunner.h"
#include "platform/desktop/FileAudioInput.h"
#include "platform/desktop/InMemoryUserDefaults.h"
#include "platform/desktop/LinuxWorkspace.h"
#include "platform/desktop/PocketSphinxSpeechService.h"
#include "platform/desktop/QtPasteboard.h"
#include "platform/desktop/QtTimerScheduler.h"
#include "platform/desktop/X11EventTapFactory.h"
#include "platform/desktop/X11KeyPoster.h"
#include "support/TemporaryDirectory.h"
#include "support/desktop/FakeAccessibility.h"
#include "support/desktop/FakeApplicationLauncher.h"
#include "support/desktop/FakeUrlOpener.h"
#include "support/desktop/FakeUserNotificationCenter.h"
#include "support/velto/FakeIndicators.h"
#include "support/x11/X11TestSupport.h"
#include "velto/core/ActionExecutor.h"
#include "velto/core/ActionHotkeyMonitor.h"
#include "velto/core/ActionRegistry.h"
#include "velto/core/AppleSpeechEngine.h"
#include "velto/core/AudioRecorder.h"
#include "velto/core/DictationCoordinator.h"
#include "velto/core/EngineState.h"
#include "velto/core/FocusDetector.h"
#include "velto/core/FormattingRules.h"
#include "velto/core/HotkeyMonitor.h"
#include "velto/core/RecordingOverlay.h"
#include "velto/core/SpokenShortcuts.h"
#include "velto/core/TextInjector.h"
#include "velto/core/TranscriptStore.h"
#include "velto/core/Vocabulary.h"

using testsupport::eventually;
using testsupport::xdotool;
using namespace std::chrono_literals;

// Everything is real but the accessibility answer (there is no accessibility
// bus here: it says "trusted, a text field has the focus") and the indicators.
TEST(DictationEndToEnd, HoldingTheKeyWhileSpeakingPastesTheTextIntoTheFocusedField) {
    testsupport::TemporaryDirectory folder("ravik-e2e");
    const auto speech = folder.path() / "speech.wav";
    ASSERT_EQ(QProcess::execute("espeak-ng", {"-w", QString::fromStdString(speech.string()), "hello world this is a test"}), 0)
        << "espeak-ng speaks the sample";

    QLineEdit field;
    testsupport::focus(field);
    field.setFocus();

    platform::desktop::InMemoryUserDefaults defaults;
    platform::desktop::X11EventTapFactory taps;
    velto::HotkeyMonitor hotkey(taps, velto::Hotkey::pushToTalkDefault());
    velto::ActionHotkeyMonitor actionMonitor(taps);
    platform::desktop::FileAudioInput microphone(speech);
    velto::AudioRecorder recorder(microphone, folder.path());
    const velto::EngineServices services{std::make_shared<platform::desktop::PocketSphinxSpeechService>(),
                                         std::make_shared<platform::desktop::QtTimerScheduler>()};
    auto engine = std::make_shared<velto::AppleSpeechEngine>(velto::AppleSpeechEngine::standardDisplayName,
                                                             velto::AppleSpeechEngine::standardLocale, services);
    velto::EngineState engineState(defaults, std::make_shared<testsupport::FakeUserNotificationCenter>());
    testsupport::FakeAccessibility accessibility;
    accessibility.focused = testsupport::FakeAccessibility::Element{"AXTextField", {}, {}, {}, {}};
    platform::desktop::LinuxWorkspace workspace;
    velto::FocusDetector focus(accessibility, velto::FocusDetector::standardTextInputRoles());
    platform::desktop::QtPasteboard pasteboard;
    platform::desktop::X11KeyPoster keys;
    // A long wait before the clipboard comes back: the field reads it first, also on a busy machine.
    velto::TextInjector injector(pasteboard, keys, 1000);
    testsupport::FakeTranscriptPresenter popup;
    auto menuBar = std::make_shared<testsupport::FakeMenuBar>();
    testsupport::FakeOverlayPresenters presenters;
    velto::RecordingOverlay overlay(defaults, presenters.factory(), menuBar, velto::OverlayVariant::pill);
    velto::ActionRegistry actions;
    velto::Vocabulary vocabulary;
    velto::FormattingRules formatting([&workspace] {
        auto app = workspace.frontmostApplication();
        return app ? app->bundleIdentifier : std::nullopt;
    });
    velto::SpokenShortcuts shortcuts;
    velto::TranscriptStore transcripts;
    velto::ActionExecutor executor(
        std::make_shared<platform::desktop::DesktopAppleScriptRunner>(std::make_shared<testsupport::FakeApplicationLauncher>()),
        std::make_shared<testsupport::FakeUrlOpener>());

    auto coordinator = std::make_shared<velto::DictationCoordinator>(
        velto::DictationCoordinator::Dependencies{.hotkey = hotkey,
                                                  .recorder = recorder,
                                                  .engine = engine,
                                                  .engineKind = velto::EnginePreference::appleSpeech,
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
                                                  .defaults = defaults,
                                                  .accessibility = accessibility,
                                                  .workspace = workspace,
                                                  .engineServices = services});
    auto starting = coordinator->start();
    ASSERT_TRUE(eventually([&] { return starting.isReady() && !coordinator->warmupTask(); }, 60000)) << "taps and warm-up";
    ASSERT_EQ(menuBar->viewState.phase(), velto::MenuBarViewState::Phase::idle());

    const auto began = std::chrono::steady_clock::now();
    xdotool({"keydown", "Super_R"});
    ASSERT_TRUE(eventually([&] { return coordinator->isRecording(); }, 10000));
    ASSERT_TRUE(eventually([&] { return microphone.finished(); }, 20000)) << "the sample has played";
    testsupport::settle(300);
    xdotool({"keyup", "Super_R"});
    ASSERT_TRUE(eventually([&] { return !field.text().isEmpty() || !popup.shown.empty(); }, 60000));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    std::fprintf(stderr, "dictated \"%s\" in %.2f s\n", field.text().toStdString().c_str(), took.count());

    EXPECT_TRUE(popup.shown.empty()) << popup.shown.front();
    ASSERT_FALSE(field.text().isEmpty());
    ASSERT_TRUE(transcripts.latest());
    EXPECT_EQ(transcripts.latest()->text, field.text().toStdString());
    EXPECT_GT(transcripts.latest()->duration, 1.0);
    EXPECT_TRUE(eventually([&] { return !coordinator->isProcessing(); }));
    EXPECT_EQ(menuBar->viewState.phase(), velto::MenuBarViewState::Phase::idle());
}
