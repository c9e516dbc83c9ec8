#include <gtest/gtest.h>

#include "CoordinatorHarness.h"
#include "support/qt/AwaitTask.h"
#include "velto/core/ActionKindDefaults.h"
#include "velto/core/MainTask.h"

using coordinatortest::expectIdle;
using coordinatortest::Harness;
using coordinatortest::Phase;
using coordinatortest::Source;
using testsupport::Gate;
using velto::ActionKind;
using velto::EnginePreference;
using velto::Hotkey;
using velto::ModifierFlags;
using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

namespace {
const std::string inputMonitoringText = velto::DictationCoordinator::inputMonitoringRequiredText;
}

TEST(CoordinatorWarmUp, AStartWaitsForTheWarmUpAndIsWithdrawnWhenTheKeyGoesUp) {
    Harness h;
    h.liveSession("hello");
    h.engine->prepareGate = std::make_shared<Gate>();
    h.start();
    ASSERT_TRUE(h.coordinator->warmupTask());

    h.press();
    EXPECT_EQ(h.phase(), Phase::preparing());
    EXPECT_EQ(h.coordinator->pendingPressSource(), Source::ptt);
    h.release();
    EXPECT_EQ(h.coordinator->pendingPressSource(), Source::none);
    EXPECT_EQ(h.phase(), Phase::preparing()) << "until the warm-up ends";

    h.engine->prepareGate->resolve();
    h.settle();
    EXPECT_EQ(h.phase(), Phase::idle());
    EXPECT_FALSE(h.coordinator->warmupTask());
    EXPECT_EQ(h.engine->liveStarts, 0);
    EXPECT_EQ(h.microphone.starts, 0);
    EXPECT_TRUE(h.presenters.steps().empty());
    expectIdle(h);
}

TEST(CoordinatorWarmUp, RequestsDuringTheWarmUpJoinTheWaitingOne) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;  // during the warm-up
        Source expected;
    } cases[] = {
        {"held through it", {"press"}, Source::ptt},
        {"pressed again after a release", {"press", "release", "press"}, Source::ptt},
        {"the toggle while the key is held", {"press", "toggle"}, Source::toggle},
        {"the toggle, then the key tapped", {"toggle", "press", "release"}, Source::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.liveSession("hello");
        h.engine->prepareGate = std::make_shared<Gate>();
        h.start();
        for (const auto& key : c.keys) {
            if (key == "press")
                h.press();
            else if (key == "release")
                h.release();
            else
                h.toggle();
        }
        h.engine->prepareGate->resolve();
        h.settle();
        EXPECT_EQ(h.microphone.starts, c.expected == Source::none ? 0 : 1);
        EXPECT_EQ(h.coordinator->recordingSource(), c.expected);
        EXPECT_EQ(h.coordinator->pendingPressSource(), Source::none);
        EXPECT_EQ(h.phase(), c.expected == Source::none ? Phase::idle() : Phase::recording());
    }
}

TEST(CoordinatorHotkeys, ToggleStartsAndEndsItsOwnRecordingOnly) {
    Harness h;
    h.liveSession("toggled");
    h.start();
    EXPECT_TRUE(h.toggle()) << "the toggle key is always swallowed";
    EXPECT_EQ(h.coordinator->recordingSource(), Source::toggle);
    h.press();
    h.wait(1s);
    h.release();
    EXPECT_TRUE(h.coordinator->isRecording()) << "push-to-talk does not end a toggle recording";
    EXPECT_EQ(h.microphone.starts, 1);
    h.toggle();
    EXPECT_EQ(h.transcripts.latest()->text, "Toggled.");
    expectIdle(h);

    // And the toggle does not end a push-to-talk recording.
    h.liveSession("held");
    h.press();
    h.wait(1s);
    EXPECT_TRUE(h.toggle());
    EXPECT_EQ(h.coordinator->recordingSource(), Source::ptt);
    h.release();
    EXPECT_EQ(h.transcripts.latest()->text, "Held.");
    expectIdle(h);
}

TEST(CoordinatorHotkeys, WhileATranscriptIsProcessedOnlyRepasteActs) {
    Harness h;
    h.transcripts.record("earlier", 1);
    auto session = h.liveSession("later");
    session->endGate = std::make_shared<Gate>();
    h.start();
    h.dictate();
    ASSERT_TRUE(h.coordinator->isProcessing());
    EXPECT_EQ(h.phase(), Phase::transcribing());

    h.press();
    h.release();
    EXPECT_TRUE(h.toggle());
    EXPECT_FALSE(h.escape()) << "cancel passes through";
    EXPECT_EQ(h.microphone.starts, 1);
    EXPECT_TRUE(h.repaste());
    EXPECT_EQ(h.output, (Strings{"clear", "set earlier", "key 9 0x100000", "clear"}));

    session->endGate->resolve();
    h.settle();
    EXPECT_EQ(h.transcripts.latest()->text, "Later.");
    expectIdle(h);
}

// A first dictation pasted into a target that never reads it (a terminal
// given ^V): its paste waits the whole bound. What the pasteboard and the
// keys saw of it.
static Strings pasteAFirstDictationThatWaits(Harness& h) {
    h.pasteboard.seesTargetReads = true;
    h.start();
    h.liveSession("first");
    h.dictate();
    const Strings firstPaste{"clear", "set First.", "key 9 0x100000"};
    EXPECT_EQ(h.output, firstPaste);
    expectIdle(h);
    return firstPaste;
}

// The target never reads its paste (a terminal given ^V), so the paste waits
// the whole bound for it: push-to-talk or the toggle used meanwhile dictates
// at once, and that transcript is pasted once the waiting paste is done.
TEST(CoordinatorHotkeys, ADictationStartedWhileAPasteWaitsForItsReadIsPastedAfterIt) {
    for (Source second : {Source::ptt, Source::toggle}) {
        SCOPED_TRACE(second == Source::ptt ? "push-to-talk" : "toggle");
        Harness h;
        const Strings firstPaste = pasteAFirstDictationThatWaits(h);

        h.wait(1s);
        h.liveSession("second");
        if (second == Source::ptt) {
            h.press();
        } else {
            EXPECT_TRUE(h.toggle());
        }
        EXPECT_EQ(h.coordinator->recordingSource(), second);
        EXPECT_EQ(h.phase(), Phase::recording());
        h.speak();
        h.wait(1s);
        if (second == Source::ptt) {
            h.release();
        } else {
            h.toggle();
        }
        EXPECT_EQ(h.microphone.starts, 2);
        EXPECT_EQ(h.transcripts.latest()->text, "Second.");
        expectIdle(h);
        EXPECT_EQ(h.output, firstPaste) << "the second paste waits its turn";

        h.wait(3s);  // the first paste's bound
        Strings both = firstPaste;
        both.insert(both.end(), {"clear", "clear", "set Second.", "key 9 0x100000"});
        EXPECT_EQ(h.output, both);
        h.pasteboard.targetReads();
        h.settle();
        both.insert(both.end(), {"read", "clear"});
        EXPECT_EQ(h.output, both);
        EXPECT_FALSE(h.injector.isBusy());
    }
}

// A paste waits behind one whose target never reads, and the user moves to
// another window, or to a window of ours (a hotkey capture sheet), before its
// turn: nothing of it reaches that window, not even a spoken shortcut's key;
// the text goes to the popup and stays in the history.
TEST(CoordinatorHotkeys, AQueuedPasteWhoseWindowLostTheKeyboardGoesToThePopup) {
    struct Case {
        const char* name;
        const char* spoken;  // nothing: the re-paste hotkey
        std::string shown;
        platform::desktop::KeyTarget movedTo;
    };
    const platform::desktop::KeyTarget anotherWindow{2}, ourSheet{3, true};
    const std::vector<Case> cases{{"a dictation, another window", "second", "Second.", anotherWindow},
                                  {"a spoken shortcut, another window", "second press enter", "Second [⏎] .", anotherWindow},
                                  {"a re-paste, another window", nullptr, "First.", anotherWindow},
                                  {"a dictation, our capture sheet", "second", "Second.", ourSheet},
                                  {"a spoken shortcut, our capture sheet", "second press enter", "Second [⏎] .", ourSheet},
                                  {"a re-paste, our capture sheet", nullptr, "First.", ourSheet}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        const Strings firstPaste = pasteAFirstDictationThatWaits(h);
        if (::testing::Test::HasFailure()) return;

        h.wait(1s);
        if (c.spoken) {
            h.liveSession(c.spoken);
            h.dictate();
        } else {
            EXPECT_TRUE(h.repaste());
        }
        EXPECT_EQ(h.output, firstPaste) << "it waits its turn";
        h.keys.focus = c.movedTo;
        h.wait(5s);  // the first paste's bound: the second's turn

        EXPECT_EQ(h.output, (Strings{"clear", "set First.", "key 9 0x100000", "clear"})) << "nothing but the first paste's restore";
        EXPECT_EQ(h.keys.strokes.size(), 1u);
        EXPECT_EQ(h.popup.shown, Strings{c.shown});
        EXPECT_EQ(h.transcripts.latest()->text, c.spoken ? c.shown : "First.");
        EXPECT_FALSE(h.injector.isBusy());
        expectIdle(h);
    }
}

TEST(CoordinatorHotkeys, EscapeAbortsOnlyARecording) {
    Harness h;
    auto session = h.liveSession("never");
    h.start();
    EXPECT_FALSE(h.escape()) << "idle: the application gets the key";

    h.press();
    h.speak();
    h.wait(1s);
    EXPECT_TRUE(h.escape());
    EXPECT_EQ(session->cancels, 1);
    EXPECT_EQ(session->endAudioCalls, 0);
    EXPECT_TRUE(h.recordingFiles().empty());
    EXPECT_EQ(h.presenters.steps(), (Strings{"pill show", "pill hide"}));
    EXPECT_EQ(h.phase(), Phase::idle());
    EXPECT_TRUE(h.popup.shown.empty());
    EXPECT_FALSE(h.transcripts.latest());
    expectIdle(h);
    h.release();
    expectIdle(h);
}

TEST(CoordinatorHotkeys, RepasteFollowsTheHistory) {
    Harness h;
    h.liveSession("first words");
    h.start();
    EXPECT_FALSE(h.repaste()) << "an empty history: the key reaches the application";
    EXPECT_TRUE(h.output.empty());

    h.dictate();
    h.output.clear();
    h.press();
    EXPECT_TRUE(h.repaste()) << "also in the middle of a recording";
    EXPECT_EQ(h.output, (Strings{"clear", "set First words.", "key 9 0x100000", "clear"}));
    EXPECT_EQ(h.phase(), Phase::recording());
    h.wait(1s);
    h.release();

    h.transcripts.setEntries({});
    h.output.clear();
    EXPECT_TRUE(h.repaste()) << "still swallowed once a transcript existed";
    EXPECT_TRUE(h.output.empty());
    EXPECT_TRUE(h.popup.shown.empty());
}

TEST(CoordinatorHotkeys, ActionHotkeysComeFromTheDefaultsAndChangeWithoutANewTap) {
    Harness h;
    h.defaults.setData("dictation.cancel.v1", platform::desktop::UserDefaultsValue::Bytes{'{', '?'});
    velto::encodeHotkey(h.defaults, {Hotkey::Kind::keyCombo, 15, ModifierFlags::control, "⌃ R"}, "dictation.repaste.v1");
    h.start();
    const auto& bindings = h.actionMonitor.bindings();
    ASSERT_EQ(bindings.size(), 3u);
    EXPECT_EQ(bindings.at("toggle").hotkey, velto::defaultHotkey(ActionKind::toggle));
    EXPECT_EQ(bindings.at("cancel").hotkey, (Hotkey{Hotkey::Kind::keyCombo, 53, 0, "esc"})) << "undecodable: the default";
    EXPECT_EQ(bindings.at("repaste").hotkey.displayName, "⌃ R");
    EXPECT_EQ(velto::defaultHotkey(ActionKind::toggle), (Hotkey{Hotkey::Kind::keyCombo, 49, 0x120000, "⌘ ⇧ Space"}));
    EXPECT_EQ(velto::defaultHotkey(ActionKind::repaste), (Hotkey{Hotkey::Kind::keyCombo, 15, 0x120000, "⌘ ⇧ R"}));

    const Hotkey f5{Hotkey::Kind::keyCombo, 96, 0, "F5"};
    h.coordinator->rebindActionHotkey(ActionKind::toggle, f5);
    EXPECT_EQ(velto::decodeHotkey(h.defaults, "dictation.toggle.v1"), f5);
    EXPECT_FALSE(h.toggle());
    EXPECT_TRUE(h.stroke(96));
    EXPECT_EQ(h.coordinator->recordingSource(), Source::toggle);
    EXPECT_EQ(h.taps.activeTapsCreated(), 1);
}

// While a capture sheet shows every key is its own, a hotkey's included:
// the sheet captures it and the pane applies it again while it is down.
TEST(CoordinatorHotkeys, AHotkeyPressedInItsOwnCaptureSheetDoesNothing) {
    using testsupport::keys::down;
    using testsupport::keys::modifier;
    using testsupport::keys::up;
    const Hotkey f5{Hotkey::Kind::keyCombo, 96, 0, "F5"};
    const Hotkey f8{Hotkey::Kind::keyCombo, 100, 0, "F8"};
    const Hotkey control{Hotkey::Kind::modifierOnly, 59, 0, "⌃"};
    struct Case {
        const char* name;
        std::optional<ActionKind> action;  // none: push-to-talk
        Hotkey hotkey;
        platform::desktop::KeyEvent press;
        std::vector<platform::desktop::KeyEvent> afterwards;  // once the sheet has gone
    } cases[] = {
        {"push-to-talk on F5, held past the sheet", std::nullopt, f5, down(96), {down(96, 0, true), down(96, 0, true), up(96)}},
        {"toggle on F8", ActionKind::toggle, f8, down(100), {up(100)}},
        {"toggle on Control alone", ActionKind::toggle, control, modifier(59, true, ModifierFlags::control), {modifier(59, false)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.liveSession("hello");
        h.start();
        const auto bind = [&] {
            if (c.action)
                h.coordinator->rebindActionHotkey(*c.action, c.hotkey);
            else
                h.coordinator->rebindHotkey(c.hotkey);
        };
        bind();
        h.coordinator->setHotkeysSuspended(true);
        EXPECT_EQ(h.taps.interceptedKeys(), std::vector<platform::desktop::KeyCombo>{}) << "no grab keeps a key from the sheet";
        EXPECT_FALSE(h.key(c.press));
        bind();
        h.coordinator->setHotkeysSuspended(false);
        for (const auto& event : c.afterwards) h.key(event);
        EXPECT_EQ(h.microphone.starts, 0);
        EXPECT_EQ(h.phase(), Phase::idle());
        expectIdle(h);

        h.key(c.press);
        EXPECT_TRUE(h.coordinator->isRecording()) << "its next press";
    }
}

// The push-to-talk key that started a recording ends it when it goes up,
// though the binding changed meanwhile, and also while a capture sheet shows.
TEST(CoordinatorHotkeys, APushToTalkRecordingEndsAtItsKeysRelease) {
    using testsupport::keys::down;
    using testsupport::keys::up;
    Harness h;
    h.liveSession("held");
    h.start();
    h.coordinator->rebindHotkey({Hotkey::Kind::keyCombo, 96, 0, "F5"});
    h.key(down(96));
    h.wait(1s);
    h.coordinator->rebindHotkey(Hotkey::pushToTalkDefault());
    h.key(up(96));
    ASSERT_TRUE(h.transcripts.latest());
    EXPECT_EQ(h.transcripts.latest()->text, "Held.");
    expectIdle(h);

    h.liveSession("let go in the sheet");
    h.press();
    h.wait(1s);
    h.coordinator->setHotkeysSuspended(true);
    h.release();
    EXPECT_EQ(h.transcripts.latest()->text, "Let go in the sheet.");
    h.coordinator->setHotkeysSuspended(false);
    expectIdle(h);

    // Also while a key pressed in a sheet holds the hotkeys back.
    h.liveSession("let go after the sheet");
    h.press();
    h.wait(1s);
    h.coordinator->setHotkeysSuspended(true);
    h.key(testsupport::keys::down(0));
    h.coordinator->setHotkeysSuspended(false);
    h.release();
    EXPECT_EQ(h.transcripts.latest()->text, "Let go after the sheet.");
    expectIdle(h);
}

// The rest of a chord begun in a capture sheet (left Super captured alone,
// Shift and Space following) acts on nothing: no hotkey acts, key
// combination or modifier alone, until every key pressed in the sheet is up.
TEST(CoordinatorHotkeys, AKeyPressedInACaptureSheetHoldsEveryHotkeyBackUntilItIsUp) {
    using testsupport::keys::down;
    using testsupport::keys::modifier;
    using testsupport::keys::up;
    const auto command = ModifierFlags::command;
    const auto shift = ModifierFlags::shift;
    struct Case {
        const char* name;
        std::function<void(Harness&)> before;
        std::function<bool(Harness&)> acts;  // tries the hotkey: whether it acted
    } cases[] = {
        {"push-to-talk", [](Harness&) {},
         [](Harness& h) {
             h.press();
             const bool recording = h.coordinator->isRecording();
             h.release();
             return recording;
         }},
        {"toggle", [](Harness&) {},
         [&](Harness& h) {
             h.key(modifier(56, true, command | shift));
             h.key(down(49, command | shift));
             h.key(up(49, command | shift));
             h.key(modifier(56, false, command));
             return h.coordinator->isRecording();
         }},
        {"toggle on right Option alone",
         [](Harness& h) {
             h.coordinator->rebindActionHotkey(ActionKind::toggle, {Hotkey::Kind::modifierOnly, 61, 0, "Right ⌥"});
         },
         [](Harness& h) {
             h.key(modifier(61, true, ModifierFlags::option));
             h.key(modifier(61, false));
             return h.coordinator->isRecording();
         }},
        {"cancel", [](Harness& h) { h.toggle(); },
         [](Harness& h) {
             h.escape();
             return !h.coordinator->isRecording();
         }},
        {"re-paste",
         [](Harness& h) {
             h.dictate();
             h.output.clear();
         },
         [](Harness& h) {
             h.repaste();
             return !h.output.empty();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.liveSession("hello");
        h.start();
        c.before(h);
        h.coordinator->setHotkeysSuspended(true);
        h.key(modifier(55, true, command));
        h.coordinator->setHotkeysSuspended(false);
        EXPECT_FALSE(c.acts(h)) << "left Super, pressed in the sheet, is still down";
        h.key(modifier(55, false));
        EXPECT_TRUE(c.acts(h)) << "every key of the sheet is up";
    }
}

namespace {

// A key event, sent late (the taps read it only when they catch up) or lost
// (no tap reads it), the capture sheet showing or gone, the taps reading what
// they had not, or the toggle tried.
struct SheetStep {
    enum class Kind { key, late, lost, sheet, readLate, toggle } kind;
    platform::desktop::KeyEvent event{};
    bool showing = false;
};
SheetStep key(platform::desktop::KeyEvent event) {
    return {SheetStep::Kind::key, event};
}
SheetStep late(platform::desktop::KeyEvent event) {
    return {SheetStep::Kind::late, event};
}
SheetStep lost(platform::desktop::KeyEvent event) {
    return {SheetStep::Kind::lost, event};
}
SheetStep sheet(bool showing) {
    return {SheetStep::Kind::sheet, {}, showing};
}
const SheetStep readLate{SheetStep::Kind::readLate};
const SheetStep toggle{SheetStep::Kind::toggle};

}  // namespace

// Which keys hold the hotkeys back after a sheet: only those pressed while
// one showed, also when the taps read their presses only as it closes,
// until the last of them is up, whatever the keyboard mapping made of it
// meanwhile, and also when the window system says so though its release
// never came.
TEST(CoordinatorHotkeys, TheHotkeysComeBackOnceEveryKeyPressedInASheetIsUp) {
    using testsupport::keys::down;
    using testsupport::keys::modifier;
    using testsupport::keys::onKey;
    using testsupport::keys::up;
    constexpr std::int64_t a = 0, b = 11, f1 = 122, capsLock = 57, control = 59;
    struct Case {
        const char* name;
        std::vector<SheetStep> steps;
        std::vector<bool> toggled;  // by each try
    } cases[] = {
        {"a key down from before", {key(down(f1)), sheet(true), key(down(f1, 0, true)), sheet(false), toggle}, {true}},
        {"pressed and let go in the sheet", {sheet(true), key(down(a)), key(up(a)), sheet(false), toggle}, {true}},
        {"read only as the sheet closes", {sheet(true), late(down(a)), sheet(false), readLate, toggle, key(up(a)), toggle}, {false, true}},
        {"the last of two", {sheet(true), key(down(a)), key(down(b)), sheet(false), key(up(a)), toggle, key(up(b)), toggle}, {false, true}},
        {"a key pressed after the sheet", {sheet(true), key(down(a)), sheet(false), key(down(b)), key(up(a)), toggle}, {true}},
        {"a modifier",
         {sheet(true), key(modifier(59, true, ModifierFlags::control)), sheet(false), toggle, key(modifier(59, false)), toggle},
         {false, true}},
        {"a second sheet before the first's keys are up",
         {sheet(true), key(down(a)), sheet(false), sheet(true), key(down(b)), sheet(false), key(up(a)), toggle, key(up(b)), toggle},
         {false, true}},
        {"a second sheet left at once",
         {sheet(true), key(down(a)), sheet(false), sheet(true), sheet(false), toggle, key(up(a)), toggle},
         {false, true}},
        {"let go once the mapping made Caps Lock a Control key",
         {sheet(true), key(modifier(capsLock, true)), sheet(false), toggle, key(onKey(capsLock, modifier(control, false))), toggle},
         {false, true}},
        {"its release lost, another key let go",
         {sheet(true), key(down(a)), sheet(false), lost(up(a)), toggle, key(down(b)), key(up(b)), toggle},
         {false, true}},
        {"its release lost, a new sheet",
         {sheet(true), key(down(a)), sheet(false), lost(up(a)), sheet(true), sheet(false), toggle},
         {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.liveSession("hello");
        h.start();
        std::vector<bool> toggled;
        for (const SheetStep& step : c.steps) {
            switch (step.kind) {
                case SheetStep::Kind::key:
                    h.key(step.event);
                    break;
                case SheetStep::Kind::late:
                    h.taps.sendLate(step.event);
                    break;
                case SheetStep::Kind::lost:
                    h.taps.sendLost(step.event);
                    break;
                case SheetStep::Kind::sheet:
                    h.coordinator->setHotkeysSuspended(step.showing);
                    break;
                case SheetStep::Kind::readLate:
                    h.taps.readLateEvents();
                    break;
                case SheetStep::Kind::toggle:
                    h.toggle();
                    toggled.push_back(h.coordinator->isRecording());
                    break;
            }
        }
        EXPECT_EQ(toggled, c.toggled);
    }
}

TEST(CoordinatorTaps, WithoutInputMonitoringBothTapsAreRetriedEveryTwoSeconds) {
    Harness h;
    h.taps.listenAccessGranted = false;
    h.start();
    EXPECT_EQ(h.phase(), Phase::error(inputMonitoringText));
    EXPECT_EQ(h.taps.liveListenTaps(), 0);
    EXPECT_EQ(h.taps.activeTapsCreated(), 0);

    h.wait(2s);
    EXPECT_EQ(h.phase(), Phase::error(inputMonitoringText));
    h.taps.listenAccessGranted = true;
    h.wait(1999ms);
    EXPECT_EQ(h.taps.liveListenTaps(), 0);
    h.wait(1ms);
    EXPECT_EQ(h.taps.liveListenTaps(), 1);
    EXPECT_EQ(h.taps.activeTapsCreated(), 1);
    EXPECT_EQ(h.phase(), Phase::idle());
    EXPECT_EQ(h.timers->pendingCount(), 0u) << "the retries have ended";
    EXPECT_TRUE(h.coordinator->permissionPollTask()->isFinished());
}

TEST(CoordinatorTaps, AnyOtherPushToTalkFailureIsShownAndNotRetried) {
    Harness h;
    h.taps.refuseTaps = true;
    h.start();
    EXPECT_EQ(h.phase(), Phase::error(velto::HotkeyMonitor::StartError::tapCreationFailed().description()));
    EXPECT_FALSE(h.coordinator->permissionPollTask());
    h.taps.refuseTaps = false;
    h.wait(10s);
    EXPECT_EQ(h.taps.liveListenTaps(), 0);
}

TEST(CoordinatorTaps, AFailedActionTapIsShownAndRetried) {
    Harness h;
    h.liveSession("hello");
    h.taps.refuseActiveTaps = true;
    h.start();
    const Phase failed = Phase::error(velto::ActionHotkeyMonitor::StartError::tapCreationFailed().description());
    EXPECT_EQ(h.phase(), failed);
    EXPECT_EQ(h.taps.liveListenTaps(), 1) << "push-to-talk works meanwhile";

    // A dictation meanwhile keeps its own phases; the retry does not cover them.
    h.press();
    h.wait(2s);
    EXPECT_EQ(h.phase(), Phase::recording());
    h.release();
    EXPECT_EQ(h.phase(), Phase::idle());
    h.wait(2s);
    EXPECT_EQ(h.phase(), failed) << "still failing: shown again";

    h.taps.refuseActiveTaps = false;
    h.wait(2s);
    EXPECT_EQ(h.taps.activeTapsCreated(), 1);
    EXPECT_EQ(h.phase(), Phase::idle());
    EXPECT_EQ(h.taps.liveListenTaps(), 1);
    EXPECT_TRUE(h.toggle());
}

TEST(CoordinatorTaps, RebindingPushToTalk) {
    const Hotkey f6{Hotkey::Kind::keyCombo, 97, 0, "F6"};
    {
        SCOPED_TRACE("while the tap runs");
        Harness h;
        h.liveSession("hello");
        h.start();
        h.coordinator->rebindHotkey(f6);
        EXPECT_EQ(h.menuBar->viewState.hotkeyHint(), "Hold F6 to dictate");
        EXPECT_EQ(h.phase(), Phase::idle());
        h.press();
        EXPECT_FALSE(h.coordinator->isRecording()) << "the old key is gone";
        h.taps.send(testsupport::keys::down(97));
        h.settle();
        EXPECT_EQ(h.coordinator->recordingSource(), Source::ptt);
    }
    {
        SCOPED_TRACE("while the retries wait for Input Monitoring");
        Harness h;
        h.taps.listenAccessGranted = false;
        h.start();
        h.coordinator->rebindHotkey(f6);
        EXPECT_EQ(h.menuBar->viewState.hotkeyHint(), "Hold F6 to dictate");
        EXPECT_EQ(h.phase(), Phase::idle());
        h.taps.listenAccessGranted = true;
        h.wait(2s);
        h.taps.send(testsupport::keys::down(97));
        h.settle();
        EXPECT_TRUE(h.coordinator->isRecording());
    }
    {
        SCOPED_TRACE("when the tap cannot start again: shown, and retried");
        Harness h;
        h.start();
        h.taps.listenAccessGranted = false;
        h.coordinator->rebindHotkey(f6);
        h.settle();
        EXPECT_EQ(h.phase(), Phase::error(velto::HotkeyMonitor::StartError::inputMonitoringDenied().description()));
        EXPECT_EQ(h.menuBar->viewState.hotkeyHint(), velto::MenuBarViewState::initialHotkeyHint);
        h.taps.listenAccessGranted = true;
        h.wait(2s);
        EXPECT_EQ(h.phase(), Phase::idle());
        h.taps.send(testsupport::keys::down(97));
        h.settle();
        EXPECT_TRUE(h.coordinator->isRecording());
    }
}

TEST(CoordinatorEngines, ASelectionTakesEffectAtTheNextStartAndItsWarmUpIsAwaited) {
    Harness h;
    h.start();
    h.nextEngine->prepareGate = std::make_shared<Gate>();
    h.nextEngine->transcript = "from the new engine";
    h.engineState.setSelected(EnginePreference::parakeetTdtV3);
    EXPECT_TRUE(h.madeEngines.empty()) << "nothing changes before a session starts";

    h.press();
    EXPECT_EQ(h.madeEngines, (std::vector<EnginePreference>{EnginePreference::parakeetTdtV3}));
    EXPECT_EQ(h.coordinator->engine(), h.nextEngine);
    EXPECT_EQ(h.coordinator->engineKind(), EnginePreference::parakeetTdtV3);
    EXPECT_EQ(h.engineState.live(), EnginePreference::parakeetTdtV3);
    EXPECT_EQ(h.menuBar->viewState.engineName(), "Next Engine");
    EXPECT_EQ(h.phase(), Phase::preparing());
    h.nextEngine->prepareGate->resolve();
    h.settle();
    EXPECT_EQ(h.phase(), Phase::recording());
    h.wait(1s);
    h.release();
    EXPECT_EQ(h.transcripts.latest()->text, "From the new engine.");
}

TEST(CoordinatorEngines, AnEarlierWarmUpEndingLateDoesNotCutTheWaitForTheNewOne) {
    Harness h;
    h.engine->prepareGate = std::make_shared<Gate>();
    h.nextEngine->prepareGate = std::make_shared<Gate>();
    h.start();
    auto first = h.coordinator->warmupTask();
    h.engineState.setSelected(EnginePreference::parakeetStreaming);
    h.coordinator->reconcileForSessionStart();
    h.settle();
    EXPECT_TRUE(first->isCancelled());
    auto second = h.coordinator->warmupTask();
    ASSERT_NE(second, first);

    h.engine->prepareGate->resolve();
    h.settle();
    EXPECT_EQ(h.coordinator->warmupTask(), second);
    h.press();
    EXPECT_EQ(h.phase(), Phase::preparing());
    h.nextEngine->prepareGate->resolve();
    h.settle();
    EXPECT_TRUE(h.coordinator->isRecording());
}

TEST(CoordinatorEngines, DeletedStreamingModelsAreLetGo) {
    struct Case {
        const char* engine;
        EnginePreference deleted;
        int sidecarDrops, managerDrops;
    } cases[] = {
        {"batch", EnginePreference::parakeetStreaming, 1, 0},
        {"streaming", EnginePreference::parakeetStreaming, 0, 1},
        {"batch", EnginePreference::parakeetTdtV3, 0, 0},
        {"streaming", EnginePreference::appleSpeech, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.engine) + " engine, " + std::string(velto::rawValue(c.deleted)) + " deleted");
        Harness h;
        auto batch = std::make_shared<testsupport::FakeSidecarEngine>();
        auto streaming = std::make_shared<testsupport::FakeStreamingEngine>();
        if (std::string(c.engine) == "batch")
            h.engine = batch;
        else
            h.engine = streaming;
        h.coordinator = h.make(EnginePreference::appleSpeech);
        testsupport::awaitTask(h.coordinator->didDeleteModel(c.deleted));
        EXPECT_EQ(batch->sidecarDrops, c.sidecarDrops);
        EXPECT_EQ(streaming->managerDrops, c.managerDrops);
    }
}

TEST(CoordinatorGuards, ASecondStartDuringTheFirstStartsNoSecondRecording) {
    Harness h;
    h.liveSession("one");
    h.engine->liveGate = std::make_shared<Gate>();
    h.start();
    h.press();
    EXPECT_TRUE(h.toggle());
    h.engine->liveGate->resolve();
    h.settle();
    EXPECT_EQ(h.engine->liveStarts, 1);
    EXPECT_EQ(h.microphone.starts, 1);
    EXPECT_EQ(h.coordinator->recordingSource(), Source::toggle) << "the latest request's source";
    h.wait(1s);
    h.release();
    EXPECT_TRUE(h.coordinator->isRecording());
    h.toggle();
    EXPECT_EQ(h.transcripts.entries().size(), 1u);
    expectIdle(h);
}

TEST(CoordinatorGuards, AKeyReleasedBeforeTheRecordingRanRecordsNothing) {
    Harness h;
    auto session = h.liveSession("never");
    h.engine->liveGate = std::make_shared<Gate>();
    h.start();
    h.press();
    h.release();
    h.engine->liveGate->resolve();
    h.settle();
    EXPECT_EQ(session->cancels, 1);
    EXPECT_EQ(h.microphone.starts, 0);
    EXPECT_EQ(h.phase(), Phase::idle());
    expectIdle(h);
}

// The recorder asks the sound server off the main thread; the key goes up
// before it answers.
TEST(CoordinatorGuards, AKeyReleasedWhileTheRecorderStartsLeavesNoRecordingAndNoFile) {
    Harness h;
    auto session = h.liveSession("never");
    h.start();
    h.microphone.hold();
    h.press();
    ASSERT_TRUE(h.recorder.isStarting());
    EXPECT_TRUE(h.coordinator->isStartingOrEnding());
    h.release();
    h.microphone.letGo();
    h.settle();
    EXPECT_EQ(h.microphone.starts, 1);
    EXPECT_EQ(h.microphone.stops, 1);
    EXPECT_TRUE(h.recordingFiles().empty());
    EXPECT_EQ(session->cancels, 1);
    EXPECT_EQ(h.phase(), Phase::idle());
    const auto phases = h.phases();
    EXPECT_EQ(std::count(phases.begin(), phases.end(), Phase::recording()), 0) << "nothing was shown recording";
    EXPECT_TRUE(h.popup.shown.empty());
    expectIdle(h);

    h.dictate();
    EXPECT_EQ(h.transcripts.entries().size(), 1u) << "the next press records as usual";
}

TEST(CoordinatorGuards, AStartDuringAnEndsCleanUpWaitsItsTurn) {
    // The short recording's and the cancel key's clean-ups both wait for the live session.
    for (bool cancelKey : {false, true}) {
        SCOPED_TRACE(cancelKey ? "cancel key" : "short recording");
        Harness h;
        auto session = h.liveSession("unused");
        session->cancelGate = std::make_shared<Gate>();
        h.start();
        h.press();
        h.wait(100ms);
        if (cancelKey)
            h.escape();
        else
            h.release();
        ASSERT_EQ(session->cancels, 1);

        auto next = h.liveSession("next");
        h.press();
        h.toggle();
        EXPECT_EQ(h.microphone.starts, 1) << "ignored while the end cleans up";
        session->cancelGate->resolve();
        h.settle();
        EXPECT_EQ(h.phase(), Phase::idle());
        EXPECT_EQ(next->cancels, 0);
        h.release();
        expectIdle(h);

        h.press();
        h.wait(1s);
        h.release();
        EXPECT_EQ(h.transcripts.latest()->text, "Next.");
    }
}
