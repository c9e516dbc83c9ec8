#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <chrono>
#include <cstdio>

#include "platform/desktop/DesktopAppleScriptRunner.h"
#include "platform/desktop/FileAudioInput.h"
#include "platform/desktop/InMemoryUserDefaults.h"
#include "platform/desktop/LinuxWorkspace.h"
#include "platform/desktop/PocketSphinxSpeechService.h"
#include "platform/desktop/PulseAudioInput.h"
#include "platform/desktop/QtPasteboard.h"
#include "platform/desktop/QtTimerScheduler.h"
#include "platform/desktop/X11EventTapFactory.h"
#include "platform/desktop/X11KeyPoster.h"
#include "support/HtsSpeech.h"
#include "support/ScopedEnvironment.h"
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
#include "velto/core/kit/Animator.h"
#include "velto/ui/TranscriptPopup.h"
#include "velto/ui/TranscriptView.h"
#include "velto/ui/kit/QtScreens.h"

using testsupport::eventually;
using testsupport::WindowManager;
using testsupport::xdotool;
using namespace std::chrono_literals;

namespace {

// Everything of a dictation is real but the accessibility answer (there is
// no accessibility bus here: it says "trusted, a text field has the focus")
// and the indicators; the microphone is the test's.
struct DictationRig {
    // The popup is a fake one unless one is given.
    explicit DictationRig(platform::desktop::AudioInput& microphone, velto::TranscriptPresenting* shownIn = nullptr)
        : recorder(microphone, folder.path()),
          focus(accessibility, velto::FocusDetector::standardTextInputRoles()),
          // A long wait before the clipboard comes back: the field reads it first, also on a busy machine.
          injector(pasteboard, keys, 1000),
          overlay(defaults, presenters.factory(), menuBar, velto::OverlayVariant::pill),
          formatting([this] {
              auto app = workspace.frontmostApplication();
              return app ? app->bundleIdentifier : std::nullopt;
          }),
          executor(std::make_shared<platform::desktop::DesktopAppleScriptRunner>(std::make_shared<testsupport::FakeApplicationLauncher>()),
                   std::make_shared<testsupport::FakeUrlOpener>()) {
        accessibility.focused = testsupport::FakeAccessibility::Element{"AXTextField", {}, {}, {}, {}};
        coordinator = std::make_shared<velto::DictationCoordinator>(
            velto::DictationCoordinator::Dependencies{.hotkey = hotkey,
                                                      .recorder = recorder,
                                                      .engine = engine,
                                                      .engineKind = velto::EnginePreference::appleSpeech,
                                                      .engineState = engineState,
                                                      .focusDetector = focus,
                                                      .injector = injector,
                                                      .popup = shownIn ? *shownIn : popup,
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
                                                      .engineServices = services});
    }

    // A paste still waiting for its read ends first: its wait must not outlive the rig.
    ~DictationRig() { eventually([&] { return !injector.isBusy(); }, 10000); }

    // Taps installed and the engine warmed up.
    bool start() {
        auto starting = coordinator->start();
        return eventually([&] { return starting.isReady() && !coordinator->warmupTask(); }, 60000) &&
               menuBar->viewState.phase() == velto::MenuBarViewState::Phase::idle();
    }

    testsupport::TemporaryDirectory folder{"ravik-e2e"};
    platform::desktop::InMemoryUserDefaults defaults;
    platform::desktop::X11EventTapFactory taps;
    velto::HotkeyMonitor hotkey{taps, velto::Hotkey::pushToTalkDefault()};
    velto::ActionHotkeyMonitor actionMonitor{taps};
    velto::AudioRecorder recorder;
    const velto::EngineServices services{std::make_shared<platform::desktop::PocketSphinxSpeechService>(),
                                         std::make_shared<platform::desktop::QtTimerScheduler>()};
    std::shared_ptr<velto::AppleSpeechEngine> engine = std::make_shared<velto::AppleSpeechEngine>(
        velto::AppleSpeechEngine::standardDisplayName, velto::AppleSpeechEngine::standardLocale, services);
    velto::EngineState engineState{defaults, std::make_shared<testsupport::FakeUserNotificationCenter>()};
    testsupport::FakeAccessibility accessibility;
    platform::desktop::LinuxWorkspace workspace;
    velto::FocusDetector focus;
    platform::desktop::QtPasteboard pasteboard;
    platform::desktop::X11KeyPoster keys;
    velto::TextInjector injector;
    testsupport::FakeTranscriptPresenter popup;
    std::shared_ptr<testsupport::FakeMenuBar> menuBar = std::make_shared<testsupport::FakeMenuBar>();
    testsupport::FakeOverlayPresenters presenters;
    velto::RecordingOverlay overlay;
    velto::ActionRegistry actions;
    velto::Vocabulary vocabulary;
    velto::FormattingRules formatting;
    velto::SpokenShortcuts shortcuts;
    velto::TranscriptStore transcripts;
    velto::ActionExecutor executor;
    std::shared_ptr<velto::DictationCoordinator> coordinator;
};

// A PulseAudio server of the test's own (runtime folder, socket and state in a
// temporary folder, so other servers on the machine are not touched) with a
// null sink whose monitor is the default source: what is played into the sink
// is what a microphone would hear.
class PrivateSoundServer {
public:
    PrivateSoundServer() {
        const QString runtime = QString::fromStdString(folder_.path().string());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* variable : {"XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH", "HOME"})
            environment.insert(variable, runtime);
        environment.remove("PULSE_SERVER");
        server_.setProcessEnvironment(environment);
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        address_ = "unix:" + runtime + "/native";
        server_.start("pulseaudio", {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes",
                                     "--load=module-native-protocol-unix socket=" + runtime + "/native auth-anonymous=1",
                                     "--load=module-null-sink sink_name=ravik_speech rate=32000 channels=1"});
        if (!server_.waitForStarted(5000)) return;
        ready_ = eventually([&] { return pactl({"set-default-source", "ravik_speech.monitor"}); }, 10000);
    }
    ~PrivateSoundServer() {
        server_.terminate();
        if (!server_.waitForFinished(5000)) server_.kill();
        server_.waitForFinished(5000);
    }

    bool ready() const { return ready_; }
    const QString& address() const { return address_; }
    // Plays the file into the sink, returning when it has been played.
    bool play(const std::filesystem::path& file) {
        QProcess player;
        player.start("paplay", {"--server=" + address_, "--device=ravik_speech", QString::fromStdString(file.string())});
        return player.waitForStarted(5000) && eventually([&] { return player.state() == QProcess::NotRunning; }, 30000) &&
               player.exitCode() == 0;
    }

private:
    bool pactl(const QStringList& arguments) const {
        return QProcess::execute("pactl", QStringList{"--server=" + address_} + arguments) == 0;
    }

    testsupport::TemporaryDirectory folder_{"ravik-pulse"};
    QProcess server_;
    QString address_;
    bool ready_ = false;
};

// Speaks the words into the file the microphone plays.
void speak(const std::filesystem::path& file, const char* words) {
    ASSERT_EQ(QProcess::execute("espeak-ng", {"-w", QString::fromStdString(file.string()), words}), 0) << "espeak-ng speaks " << words;
}

}  // namespace

// Nothing but Ravik has windows, so the window manager keeps calling the
// popup active once it is dismissed: a window that is not on screen, and
// Ravik's own, takes no text, and the next transcript shows in the popup.
TEST(DictationEndToEnd, UnderAWindowManagerADictationAfterADismissedPopupShowsInThePopupAgain) {
    WindowManager openbox;
    ASSERT_TRUE(openbox.running()) << "openbox manages the display";
    testsupport::TemporaryDirectory folder("ravik-e2e-popup");
    testsupport::ScopedEnvironment environment;
    environment.set("XDG_DATA_HOME", (folder.path() / "data").string());  // a history of its own
    const auto speech = folder.path() / "speech.wav";
    speak(speech, "hello world this is a test");

    platform::desktop::FileAudioInput microphone(speech);
    platform::desktop::QtTimerScheduler timers;
    velto::QtScreens screens;
    platform::desktop::QtPasteboard pasteboard;
    velto::TranscriptPopup popupWindow(pasteboard, velto::Animator(timers), screens, [] { return false; });
    velto::TranscriptPopup* popup = &popupWindow;
    DictationRig rig(microphone, popup);
    rig.accessibility.focused.reset();  // trusted, and no text field anywhere
    ASSERT_TRUE(rig.start()) << "taps and warm-up";

    auto dictate = [&] {
        xdotool({"keydown", "Super_R"});
        ASSERT_TRUE(eventually([&] { return rig.coordinator->isRecording(); }, 10000));
        ASSERT_TRUE(eventually([&] { return microphone.finished(); }, 20000)) << "the sample has played";
        testsupport::settle(300);
        xdotool({"keyup", "Super_R"});
        ASSERT_TRUE(eventually([&] { return !rig.coordinator->isProcessing() && !rig.coordinator->isRecording(); }, 60000));
    };
    auto shown = [&] { return popup->panel() && popup->panel()->isVisible() && !popup->isFading(); };

    dictate();
    ASSERT_TRUE(eventually(shown)) << "nothing is active: the first transcript shows in the popup";
    ASSERT_EQ(rig.transcripts.entries().size(), 1u);
    const std::string first = rig.transcripts.latest()->text;
    EXPECT_EQ(popup->hostingView()->text(), first);
    xdotool({"key", "Escape"});
    ASSERT_TRUE(eventually([&] { return !popup->panel()->isVisible(); })) << "Escape dismisses it";

    speak(speech, "good morning everyone");
    dictate();
    ASSERT_EQ(rig.transcripts.entries().size(), 2u);
    const std::string second = rig.transcripts.latest()->text;
    EXPECT_NE(second, first);
    EXPECT_TRUE(eventually(shown)) << "the second transcript went nowhere";
    EXPECT_EQ(popup->hostingView()->text(), second);
    popup->hide();
    EXPECT_TRUE(eventually([&] { return !popup->panel()->isVisible(); }));
}

TEST(DictationEndToEnd, HoldingTheKeyWhileSpeakingPastesTheTextIntoTheFocusedField) {
    testsupport::TemporaryDirectory folder("ravik-e2e");
    const auto speech = folder.path() / "speech.wav";
    ASSERT_EQ(QProcess::execute("espeak-ng", {"-w", QString::fromStdString(speech.string()), "hello world this is a test"}), 0)
        << "espeak-ng speaks the sample";

    testsupport::OtherApplicationField field;
    ASSERT_TRUE(field.ready());

    platform::desktop::FileAudioInput microphone(speech);
    DictationRig rig(microphone);
    ASSERT_TRUE(rig.start()) << "taps and warm-up";

    const auto began = std::chrono::steady_clock::now();
    xdotool({"keydown", "Super_R"});
    ASSERT_TRUE(eventually([&] { return rig.coordinator->isRecording(); }, 10000));
    ASSERT_TRUE(eventually([&] { return microphone.finished(); }, 20000)) << "the sample has played";
    testsupport::settle(300);
    xdotool({"keyup", "Super_R"});
    ASSERT_TRUE(eventually([&] { return !field.text().empty() || !rig.popup.shown.empty(); }, 60000));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    std::fprintf(stderr, "dictated \"%s\" in %.2f s\n", field.text().c_str(), took.count());

    EXPECT_TRUE(rig.popup.shown.empty()) << rig.popup.shown.front();
    ASSERT_FALSE(field.text().empty());
    ASSERT_TRUE(rig.transcripts.latest());
    EXPECT_EQ(rig.transcripts.latest()->text, field.text());
    EXPECT_GT(rig.transcripts.latest()->duration, 1.0);
    EXPECT_TRUE(eventually([&] { return !rig.coordinator->isProcessing(); }));
    EXPECT_EQ(rig.menuBar->viewState.phase(), velto::MenuBarViewState::Phase::idle());
}

// Sentences spoken by festival's HTS voice reach the recorder through the
// sound server's default source, as a microphone's would, while the key is
// held; the words that land in the field are checked, not merely their presence.
TEST(DictationEndToEnd, SpokenSentencesThroughTheSoundServerLandInTheFieldWithFewWordErrors) {
    PrivateSoundServer sound;
    ASSERT_TRUE(sound.ready()) << "pulseaudio starts with its null sink";
    testsupport::ScopedEnvironment environment;
    environment.set("PULSE_SERVER", sound.address().toStdString());

    testsupport::TemporaryDirectory folder("ravik-e2e-hts");
    testsupport::OtherApplicationField field;
    ASSERT_TRUE(field.ready());
    platform::desktop::PulseAudioInput microphone;
    DictationRig rig(microphone);
    ASSERT_TRUE(rig.start()) << "taps and warm-up";

    testsupport::WordErrors errors;
    const auto& sentences = testsupport::everydaySentences();
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string sentence(sentences[i]);
        const auto file = folder.path() / ("sentence" + std::to_string(i) + ".wav");
        testsupport::speakWithHts(sentence, file);
        field.clear();
        xdotool({"keydown", "Super_R"});
        ASSERT_TRUE(eventually([&] { return rig.coordinator->isRecording(); }, 10000));
        testsupport::settle(300);
        ASSERT_TRUE(sound.play(file)) << "paplay plays " << sentence;
        testsupport::settle(500);
        xdotool({"keyup", "Super_R"});
        ASSERT_TRUE(eventually([&] { return !field.text().empty() || !rig.popup.shown.empty(); }, 60000)) << sentence;
        ASSERT_TRUE(eventually([&] { return !rig.coordinator->isProcessing(); }, 30000));
        const std::string landed = field.text();
        errors += testsupport::wordErrors(sentence, landed);
        std::fprintf(stderr, "said \"%s\", the field got \"%s\"\n", sentence.c_str(), landed.c_str());
    }
    EXPECT_TRUE(rig.popup.shown.empty());
    std::fprintf(stderr, "word error rate %.1f %% over %d words\n", 100 * errors.rate(), errors.words);
    EXPECT_LE(errors.rate(), 0.15);
}
