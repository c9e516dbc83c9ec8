#include <gtest/gtest.h>

#include <QCoreApplication>
#include <string>
#include <vector>

#include "support/desktop/FakeEventTapFactory.h"
#include "velto/core/HotkeyMonitor.h"
#include "velto/core/ModifierFlags.h"

using platform::desktop::EventMask;
using platform::desktop::KeyEvent;
using testsupport::FakeEventTapFactory;
using velto::Hotkey;
using velto::HotkeyMonitor;
using velto::ModifierFlags;

namespace {

constexpr auto shift = ModifierFlags::shift;
constexpr auto command = ModifierFlags::command;
constexpr auto option = ModifierFlags::option;

using testsupport::keys::down;
using testsupport::keys::modifier;
using testsupport::keys::up;

struct Fixture {
    FakeEventTapFactory taps;
    HotkeyMonitor monitor;
    std::vector<std::string> calls;

    explicit Fixture(Hotkey hotkey) : monitor(taps, std::move(hotkey)) {
        monitor.onPress = [this] { calls.push_back("press"); };
        monitor.onRelease = [this] { calls.push_back("release"); };
        monitor.start();
    }

    std::vector<std::string> play(const std::vector<KeyEvent>& events) {
        calls.clear();
        for (const auto& event : events) taps.send(event);
        QCoreApplication::processEvents();
        return calls;
    }
};

const Hotkey rightCommand = Hotkey::pushToTalkDefault();
const Hotkey shiftCommandSpace{Hotkey::Kind::keyCombo, 49, shift | command, "⇧ ⌘ Space"};
const Hotkey f13{Hotkey::Kind::keyCombo, 105, 0, "F13"};

using Calls = std::vector<std::string>;

}  // namespace

TEST(HotkeyMonitor, EventSequences) {
    struct Case {
        const char* name;
        Hotkey hotkey;
        std::vector<KeyEvent> events;
        Calls expected;
    } cases[] = {
        {"left command is another key", rightCommand, {modifier(55, true, command), modifier(55, false)}, {}},
        {"right command with shift held", rightCommand,
         {modifier(56, true, shift), modifier(54, true, shift | command), modifier(54, false, shift), modifier(56, false)},
         {"press", "release"}},
        // One lost release must not turn the next press into a release.
        {"lost release", rightCommand,
         {modifier(54, true, command), modifier(54, true, command), modifier(54, false)}, {"press", "release"}},
        {"lost press", rightCommand, {modifier(54, false), modifier(54, true, command), modifier(54, false)}, {"press", "release"}},
        {"auto-repeat is one press", shiftCommandSpace,
         {down(49, shift | command), down(49, shift | command, true), down(49, shift | command, true), up(49, shift | command)},
         {"press", "release"}},
        {"space alone", shiftCommandSpace, {down(49), up(49)}, {}},
        {"command space", shiftCommandSpace, {down(49, command), up(49, command)}, {}},
        {"one modifier too many", shiftCommandSpace, {down(49, shift | command | option), up(49, shift | command | option)}, {}},
        {"other flag bits do not matter", shiftCommandSpace,
         {down(49, shift | command | 0x10000 | 0x800000), up(49, shift | command | 0x800000)}, {"press", "release"}},
        {"no modifiers matches any", f13, {down(105, command), up(105, command)}, {"press", "release"}},
        // A modifier let go before the key: the mismatching key-up is ignored.
        {"release waits for matching flags", shiftCommandSpace,
         {down(49, shift | command), up(49, command), down(49, shift | command), up(49, shift | command)}, {"press", "release"}},
        {"other keys", f13, {down(106), up(106), modifier(54, true)}, {}},
    };
    for (const auto& c : cases) {
        Fixture fixture(c.hotkey);
        EXPECT_EQ(fixture.play(c.events), c.expected) << c.name;
    }
}

TEST(HotkeyMonitor, CallbacksRunLaterAsOwnTasksInOrder) {
    Fixture fixture(rightCommand);
    fixture.taps.send(modifier(54, true));
    fixture.taps.send(modifier(54, false));
    EXPECT_TRUE(fixture.calls.empty()) << "callbacks never run inside the tap's handler";
    EXPECT_FALSE(fixture.monitor.isPressed);
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.calls, (Calls{"press", "release"}));
}

TEST(HotkeyMonitor, PressWithoutCallbackStillTracksState) {
    Fixture fixture(rightCommand);
    fixture.monitor.onPress = nullptr;
    EXPECT_EQ(fixture.play({modifier(54, true)}), Calls{});
    EXPECT_TRUE(fixture.monitor.isPressed);
    EXPECT_EQ(fixture.play({modifier(54, false)}), Calls{"release"});
}

TEST(HotkeyMonitor, StartStopAndMaskFollowTheHotkeyKind) {
    Fixture fixture(rightCommand);
    EXPECT_EQ(fixture.taps.listenTapMasks(), std::vector<std::uint64_t>{EventMask::flagsChanged});
    fixture.monitor.start();
    EXPECT_EQ(fixture.taps.liveListenTaps(), 1);

    fixture.play({modifier(54, true)});
    EXPECT_TRUE(fixture.monitor.isPressed);
    fixture.monitor.stop();
    EXPECT_FALSE(fixture.monitor.isPressed);
    EXPECT_FALSE(fixture.monitor.isRunning());
    fixture.monitor.stop();
    EXPECT_EQ(fixture.taps.liveListenTaps(), 0);

    fixture.monitor.hotkey = shiftCommandSpace;
    fixture.monitor.start();
    EXPECT_EQ(fixture.taps.listenTapMasks(), std::vector<std::uint64_t>{EventMask::keyDown | EventMask::keyUp});
    EXPECT_EQ(fixture.play({modifier(54, true), down(49, shift | command)}), Calls{"press"});
}

TEST(HotkeyMonitor, StartFailures) {
    FakeEventTapFactory taps;
    HotkeyMonitor monitor(taps, rightCommand);
    taps.listenAccessGranted = false;
    try {
        monitor.start();
        FAIL();
    } catch (const HotkeyMonitor::StartError& error) {
        EXPECT_EQ(error.kind(), HotkeyMonitor::StartError::Kind::inputMonitoringDenied);
        EXPECT_EQ(error.description(),
                  "Input monitoring is unavailable: the hotkey needs an X11 display with the XInput2 extension. Start Ravik in an X11 session.");
    }
    EXPECT_EQ(taps.accessRequests, 1);
    EXPECT_FALSE(monitor.isRunning());

    taps.listenAccessGranted = true;
    taps.refuseTaps = true;
    try {
        monitor.start();
        FAIL();
    } catch (const HotkeyMonitor::StartError& error) {
        EXPECT_EQ(error.kind(), HotkeyMonitor::StartError::Kind::tapCreationFailed);
        EXPECT_EQ(error.description(),
                  "Failed to listen for the hotkey. The X server refused the XInput2 key events Ravik selects.");
    }
    taps.refuseTaps = false;
    monitor.start();
    EXPECT_TRUE(monitor.isRunning());
}
