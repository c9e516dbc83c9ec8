#include <gtest/gtest.h>
#include <unistd.h>

#include "CoordinatorHarness.h"
#include "support/qt/AwaitTask.h"
#include "velto/core/ASRError.h"
#include "velto/core/LiveSession.h"
#include "velto/core/SoundServerTexts.h"
#include "velto/core/menubar/MenuBarControllerLayout.h"

using coordinatortest::expectIdle;
using coordinatortest::Harness;
using coordinatortest::Phase;
using coordinatortest::Source;
using testsupport::FakeLiveSession;
using velto::EnginePreference;
using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

namespace {

std::exception_ptr failure(const std::string& text) {
    return std::make_exception_ptr(platform::Error(text));
}

}  // namespace

TEST(DictationSession, PushToTalkRecordsTranscribesAndPastesIntoTheFocusedField) {
    Harness h;
    auto session = h.liveSession("  hello world \n");
    h.start();
    EXPECT_EQ(h.engine->prepares, 1);

    h.press();
    ASSERT_TRUE(h.coordinator->isRecording());
    EXPECT_EQ(h.coordinator->recordingSource(), Source::ptt);
    EXPECT_TRUE(h.actionMonitor.isRecording);
    ASSERT_EQ(h.recordingFiles().size(), 1u);
    EXPECT_EQ(h.coordinator->currentURL(), h.recordingFiles().front());
    session->partialStream->yield("hello");
    h.speak(0.5f);
    EXPECT_EQ(session->appended, 1) << "buffers reach the live session";
    ASSERT_EQ(h.menuBar->tints.size(), 1u);
    EXPECT_GT(h.menuBar->tints[0], 0.5f);
    EXPECT_EQ(std::count_if(h.presenters.journal->begin(), h.presenters.journal->end(),
                            [](const std::string& line) { return line.starts_with("pill level 0."); }),
              1)
        << "the level reaches the indicator too";

    h.wait(1500ms);
    h.release();

    EXPECT_EQ(h.phases(), (std::vector<Phase>{Phase::idle(), Phase::recording(), Phase::transcribing(), Phase::idle()}));
    for (bool matched : h.menuBar->buttonsMatchedState) EXPECT_TRUE(matched) << "the state is written before each redraw";
    EXPECT_EQ(h.presenters.steps(), (Strings{"pill show", "pill partial hello", "pill transcribing", "pill hide"}));
    EXPECT_EQ(session->endAudioCalls, 1);
    EXPECT_EQ(session->cancels, 0);
    EXPECT_TRUE(h.engine->transcribed.empty()) << "the live session's text is used";
    EXPECT_EQ(h.output, (Strings{"clear", "set Hello world.", "key 9 0x100000", "clear"}));
    auto latest = h.transcripts.latest();
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->text, "Hello world.");
    EXPECT_DOUBLE_EQ(latest->duration, 1.5);
    EXPECT_EQ(latest->appName, "Notes");
    EXPECT_TRUE(h.actionMonitor.hasLastTranscript);
    EXPECT_TRUE(h.recordingFiles().empty());
    EXPECT_TRUE(h.popup.shown.empty());
    expectIdle(h);
}

TEST(DictationSession, TextIsReplacedThenFormattedForTheFrontmostAppThenSplitAtSpokenShortcuts) {
    Harness h;
    h.workspace.frontmost = platform::desktop::RunningApplication{"com.apple.Notes", "Notes", 1};  // long-form writing
    auto entries = h.vocabulary.entries();
    entries.push_back({platform::sys::Uuid::random(), "scratch", "um"});
    h.vocabulary.setEntries(entries);
    h.liveSession("scratch hello press tab world");
    h.start();
    h.dictate();

    // The filler that the replacement produced is stripped by the profile, and
    // the shortcut splits the formatted text.
    EXPECT_EQ(h.output, (Strings{"clear", "set Hello", "key 9 0x100000", "key 48 0x0", "clear", "set world.", "key 9 0x100000", "clear"}));
    EXPECT_EQ(h.transcripts.latest()->text, "Hello [⇥] world.");
    EXPECT_EQ(h.phase(), Phase::idle());
}

TEST(DictationSession, AVoiceActionRunsInsteadOfDelivering) {
    Harness h;
    h.transcripts.record("earlier", 2);
    h.actions.setActions({{platform::sys::Uuid::random(), {"open the docs"}, velto::ActionType::url, "https://example.org/docs"}});
    h.liveSession("Open the docs");
    h.start();
    h.dictate();

    EXPECT_EQ(h.urls->opened, (Strings{"https://example.org/docs"}));
    EXPECT_TRUE(h.output.empty());
    EXPECT_TRUE(h.popup.shown.empty());
    EXPECT_EQ(h.transcripts.entries().size(), 1u);
    EXPECT_EQ(h.phase(), Phase::idle());
    expectIdle(h);
    EXPECT_TRUE(h.repaste()) << "re-paste still has the earlier transcript";
    EXPECT_EQ(h.output[1], "set earlier");
}

TEST(DictationSession, WhereTheTextGoes) {
    using Element = testsupport::FakeAccessibility::Element;
    using App = platform::desktop::RunningApplication;
    auto role = [](std::optional<std::string> name) { return Element{std::move(name), {}, {}, {}, {}}; };
    struct Case {
        const char* name;
        bool trusted;
        std::optional<Element> focused;
        std::optional<App> frontmost;
        bool pasted;
    };
    const Case cases[] = {
        {"no accessibility trust", false, role("AXTextField"), App{"org.example.Notes", "Notes", 1}, false},
        {"a text field, even in a system component", true, role("AXTextArea"), App{"com.apple.finder", "Finder", 1}, true},
        {"no text field, no frontmost application", true, role("AXButton"), std::nullopt, false},
        {"nothing focused in a system component", true, std::nullopt, App{"com.apple.dock", "Dock", 1}, false},
        {"nothing focused in the Linux file manager", true, std::nullopt, App{"org.gnome.Nautilus", "Nautilus", 1}, false},
        {"nothing focused in the Linux desktop shell", true, std::nullopt, App{"Gnome-shell", "Gnome-shell", 1}, false},
        {"a role that cannot be read, in an ordinary application", true, role(std::nullopt), App{"org.example.Notes", "Notes", 1}, true},
        {"an application without an identifier", true, role("AXButton"), App{std::nullopt, "Tool", 1}, true},
        {"nothing focused in a window of this application", true, std::nullopt, App{"ravik", "ravik", long(getpid())}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.liveSession("hello");
        h.accessibility.trusted = c.trusted;
        h.accessibility.focused = c.focused;
        h.workspace.frontmost = c.frontmost;
        h.start();
        h.dictate();
        EXPECT_EQ(h.output.empty(), !c.pasted);
        EXPECT_EQ(h.popup.shown, c.pasted ? Strings{} : Strings{"Hello."}) << "the popup shows the display form";
        EXPECT_EQ(h.transcripts.latest()->text, "Hello.");
        EXPECT_EQ(h.phase(), Phase::idle());
        expectIdle(h);
        // Re-paste takes the same road.
        h.output.clear();
        h.popup.shown.clear();
        EXPECT_TRUE(h.repaste());
        EXPECT_EQ(h.output.empty(), !c.pasted);
        EXPECT_EQ(h.popup.shown.size(), c.pasted ? 0u : 1u);
    }
}

TEST(DictationSession, LiveSessionThatCannotStart) {
    struct Case {
        EnginePreference kind;
        bool records;
    } cases[] = {
        {EnginePreference::parakeetTdtV3, true}, {EnginePreference::appleSpeech, false}, {EnginePreference::parakeetStreaming, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(velto::rawValue(c.kind)));
        Harness h(c.kind);
        h.engine->liveError = std::make_exception_ptr(velto::ASRError::recognizerUnavailable());
        h.engine->transcript = "from the file";
        h.start();
        h.press();
        if (!c.records) {
            EXPECT_EQ(h.phase(), Phase::error("Live transcription failed: No speech recognizer available for the requested locale."));
            EXPECT_EQ(h.microphone.starts, 0);
            EXPECT_EQ(h.presenters.steps(), (Strings{"pill hide"}));
            h.release();
            expectIdle(h);
            continue;
        }
        // The batch engine's session only served the partial texts.
        EXPECT_TRUE(h.coordinator->isRecording());
        EXPECT_EQ(h.presenters.steps(), (Strings{"pill show", "pill partial Live partials unavailable"}));
        EXPECT_EQ(h.overlay.lastPartial(), "Live partials unavailable");
        h.speak();
        h.wait(1s);
        h.release();
        EXPECT_EQ(h.engine->transcribed.size(), 1u);
        EXPECT_EQ(h.transcripts.latest()->text, "From the file.");
    }
}

TEST(DictationSession, BatchEngineCancelsItsLiveSessionAndTranscribesTheFile) {
    Harness h(EnginePreference::parakeetTdtV3);
    auto session = h.liveSession("partial only");
    h.engine->transcript = "from the file";
    h.start();
    h.press();
    session->partialStream->yield("partial");
    h.wait(1s);
    const auto file = *h.coordinator->currentURL();
    h.release();
    EXPECT_EQ(session->cancels, 1);
    EXPECT_EQ(session->endAudioCalls, 0);
    EXPECT_EQ(h.engine->transcribed, (std::vector<std::filesystem::path>{file}));
    EXPECT_EQ(h.transcripts.latest()->text, "From the file.");
}

TEST(DictationSession, WithoutALiveSessionTheFileIsTranscribed) {
    // The batch engine without the streaming model offers none; partial texts may be switched off.
    for (bool switchedOff : {false, true}) {
        Harness h(EnginePreference::parakeetTdtV3);
        if (switchedOff) {
            h.liveSession("unused");
            h.defaults.setBool("indicator.partialTranscripts", false);
        }
        h.engine->transcript = "from the file";
        h.start();
        h.dictate();
        EXPECT_EQ(h.engine->liveStarts, switchedOff ? 0 : 1);
        EXPECT_EQ(h.presenters.steps(), (Strings{"pill show", "pill transcribing", "pill hide"})) << "no notice";
        EXPECT_EQ(h.transcripts.latest()->text, "From the file.");
    }
}

TEST(DictationSession, RecorderThatDoesNotStartSaysWhyAndTheNextPressWorksOnceItCan) {
    using Stage = testsupport::FakeAudioInput::Stage;
    using platform::desktop::MicrophoneAccess;
    const std::string notAnswering = velto::soundServerNotAnsweringText;
    const std::string notRunning = velto::soundServerNotRunningText;
    struct Case {
        const char* name;
        bool granted;
        Stage stage;
        MicrophoneAccess failure;
        std::string text;
    };
    const Case cases[] = {
        {"no source", false, Stage::never, MicrophoneAccess::serverNotAnswering,
         "No microphone is available. Connect one or choose an input in your sound settings; Ravik records from the default "
         "PulseAudio/PipeWire source."},
        {"no answer to the access question", true, Stage::onAccess, MicrophoneAccess::serverNotAnswering, notAnswering},
        {"no answer when the stream starts", true, Stage::onStart, MicrophoneAccess::serverNotAnswering, notAnswering},
        {"no server for the access question", true, Stage::onAccess, MicrophoneAccess::serverNotRunning, notRunning},
        {"no server when the stream starts", true, Stage::onStart, MicrophoneAccess::serverNotRunning, notRunning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        auto session = h.liveSession("unused");
        h.microphone.granted = c.granted;
        h.microphone.soundServerFails = c.stage;
        h.microphone.soundServerFailure = c.failure;
        h.start();
        h.press();
        EXPECT_EQ(h.phase(), Phase::error(c.text));
        EXPECT_EQ(velto::MenuBarControllerLayout::look(h.phase()).toolTip, "Ravik - " + c.text) << "the tray's text";
        EXPECT_EQ(session->cancels, 1);
        EXPECT_TRUE(h.recordingFiles().empty());
        EXPECT_TRUE(h.presenters.steps().empty());
        h.release();
        expectIdle(h);

        h.microphone.granted = true;
        h.microphone.soundServerFails = Stage::never;
        h.liveSession("back again");
        h.dictate();
        EXPECT_EQ(h.phase(), Phase::idle());
        ASSERT_TRUE(h.transcripts.latest());
        EXPECT_EQ(h.transcripts.latest()->text, "Back again.");
        expectIdle(h);
    }
}

TEST(DictationSession, RecorderThatDoesNotStopLeavesTheFile) {
    Harness h;
    auto session = h.liveSession("unused");
    h.start();
    h.press();
    h.wait(1s);
    h.recorder.stop();  // stopped behind the coordinator's back: its own stop fails
    h.release();
    EXPECT_EQ(h.phase(), Phase::error(velto::AudioRecorder::RecorderError::noActiveRecording().description()));
    EXPECT_EQ(session->cancels, 1);
    EXPECT_EQ(h.recordingFiles().size(), 1u);
    EXPECT_TRUE(h.popup.shown.empty());
    EXPECT_EQ(h.presenters.steps(), (Strings{"pill show", "pill hide"}));
    expectIdle(h);
}

TEST(DictationSession, ARecordingShorterThanTheMinimumIsDropped) {
    Harness h;
    auto session = h.liveSession("unused");
    h.start();
    h.press();
    h.wait(100ms);
    h.release();
    EXPECT_EQ(session->cancels, 1);
    EXPECT_EQ(session->endAudioCalls, 0);
    EXPECT_TRUE(h.recordingFiles().empty());
    EXPECT_EQ(h.presenters.steps(), (Strings{"pill show", "pill hide"}));
    EXPECT_EQ(h.phases().back(), Phase::idle());
    EXPECT_TRUE(h.popup.shown.empty());
    EXPECT_FALSE(h.transcripts.latest());
    expectIdle(h);
}

TEST(DictationSession, ACoordinatorGoneMidRecordingLeavesNoSpeechBehind) {
    Harness h;
    auto session = h.liveSession("unused");
    h.start();
    h.press();
    ASSERT_EQ(h.recordingFiles().size(), 1u);
    h.coordinator.reset();
    h.settle();
    EXPECT_TRUE(h.recordingFiles().empty());
    EXPECT_FALSE(h.microphone.isCapturing());
    EXPECT_EQ(session->cancels, 1);
}

TEST(DictationSession, FailedTranscriptionShowsTheFirstError) {
    Harness h;
    auto session = h.liveSession("unused");
    session->endError = failure("the live session broke");
    h.engine->transcribeError = failure("the file could not be read");
    h.start();
    h.dictate();
    EXPECT_EQ(h.popup.shown, (Strings{"[transcription failed: the live session broke]"}));
    EXPECT_EQ(h.phase(), Phase::error("transcription failed"));
    EXPECT_TRUE(h.recordingFiles().empty());
    EXPECT_FALSE(h.transcripts.latest());
    EXPECT_EQ(h.presenters.steps(), (Strings{"pill show", "pill transcribing", "pill hide"}));
    expectIdle(h);
}

TEST(DictationSession, AnEmptyTranscriptSaysSo) {
    for (const char* text : {"", " \n\t \u2028"}) {
        Harness h;
        h.liveSession(text);
        h.start();
        h.dictate();
        EXPECT_EQ(h.popup.shown, (Strings{"(no speech detected)"}));
        EXPECT_EQ(h.phase(), Phase::idle());
        EXPECT_TRUE(h.recordingFiles().empty());
        EXPECT_FALSE(h.transcripts.latest());
        EXPECT_TRUE(h.output.empty());
        expectIdle(h);
    }
}

TEST(DictationSession, FallbacksForTheFinalText) {
    // What each step gives: a text, or an error (nothing).
    struct Case {
        const char* name;
        EnginePreference kind;
        bool withSession;
        std::optional<std::string> live, file, system;
        bool authorized;
        std::string expected;  // the text, or "error: " and the error's text
        bool systemAsked;
    } cases[] = {
        {"the live session's text", EnginePreference::parakeetStreaming, true, "live", "file", "system", true, "live", false},
        {"an empty live text is a text", EnginePreference::appleSpeech, true, "", "file", "system", true, "", false},
        {"then the engine's", EnginePreference::parakeetStreaming, true, std::nullopt, "file", "system", true, "file", false},
        {"without a session, the engine's", EnginePreference::appleSpeech, false, {}, "file", {}, true, "file", false},
        {"then the on-device recognizer's", EnginePreference::parakeetStreaming, true, std::nullopt, std::nullopt, "system", true, "system",
         true},
        {"the live session's error first", EnginePreference::parakeetStreaming, true, std::nullopt, std::nullopt, std::nullopt, true,
         "error: live failed", true},
        {"the engine's error without a session",
         EnginePreference::parakeetStreaming,
         false,
         {},
         std::nullopt,
         std::nullopt,
         true,
         "error: file failed",
         true},
        {"no on-device step without authorisation", EnginePreference::parakeetStreaming, true, std::nullopt, std::nullopt, "system", false,
         "error: live failed", false},
        {"no on-device step for the on-device engine",
         EnginePreference::appleSpeech,
         false,
         {},
         std::nullopt,
         "system",
         true,
         "error: file failed",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(c.kind);
        std::shared_ptr<FakeLiveSession> session;
        if (c.withSession) {
            session = std::make_shared<FakeLiveSession>();
            if (c.live)
                session->finalText = *c.live;
            else
                session->endError = failure("live failed");
        }
        if (c.file)
            h.engine->transcript = *c.file;
        else
            h.engine->transcribeError = failure("file failed");
        h.speech->status =
            c.authorized ? platform::desktop::SpeechAuthorizationStatus::authorized : platform::desktop::SpeechAuthorizationStatus::denied;
        h.speech->onStart = [&](const testsupport::FakeSpeechRecognitionService::Recognition& recognition) {
            if (!recognition.urlRequest) return;
            if (c.system)
                recognition.final(*c.system);
            else
                recognition.fail(platform::desktop::SpeechRecognitionError::recognitionFailed("no match"));
        };
        std::string outcome;
        try {
            outcome = testsupport::awaitTask(h.coordinator->transcribeWithFallbacks(session, h.recordings.path() / "take.caf"));
        } catch (const std::exception& error) {
            outcome = "error: " + platform::describe(error);
        }
        EXPECT_EQ(outcome, c.expected);
        const auto recognitions = h.speech->recognitions();
        EXPECT_EQ(std::any_of(recognitions.begin(), recognitions.end(), [](const auto& r) { return r->urlRequest.has_value(); }),
                  c.systemAsked);
    }
}
