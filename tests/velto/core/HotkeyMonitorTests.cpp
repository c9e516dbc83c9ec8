#include <gtest/gtest.h>

#include <QCoreApplication>
#include <optional>
#include <random>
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

// A key event, or the monitor suspended or resumed (at a server time), or
// re-bound as the coordinator does it: set the hotkey, clear isPressed, stop, start.
struct Step {
    Step(KeyEvent event) : event(event) {}
    Step(bool suspended, std::uint32_t serverTime) : suspend(suspended), serverTime(serverTime) {}
    Step(Hotkey hotkey) : rebind(std::move(hotkey)) {}

    std::optional<KeyEvent> event;
    std::optional<bool> suspend;
    std::uint32_t serverTime = 0;
    std::optional<Hotkey> rebind;
};
Step suspend(bool suspended, std::uint32_t serverTime = 0) { return {suspended, serverTime}; }
Step rebind(Hotkey hotkey) { return {std::move(hotkey)}; }

struct Fixture {
    FakeEventTapFactory taps;
    HotkeyMonitor monitor;
    std::vector<std::string> calls;

    explicit Fixture(Hotkey hotkey) : monitor(taps, std::move(hotkey)) {
        monitor.onPress = [this] { calls.push_back("press"); };
        monitor.onRelease = [this] { calls.push_back("release"); };
        monitor.start();
    }

    std::vector<std::string> play(const std::vector<Step>& steps) {
        calls.clear();
        for (const Step& step : steps) {
            if (step.event) taps.send(*step.event);
            if (step.suspend) monitor.setSuspended(*step.suspend, step.serverTime);
            if (step.rebind) {
                monitor.hotkey = *step.rebind;
                monitor.isPressed = false;
                monitor.stop();
                monitor.start();
            }
        }
        QCoreApplication::processEvents();
        return calls;
    }
};

const Hotkey rightCommand = Hotkey::pushToTalkDefault();
const Hotkey shiftCommandSpace{Hotkey::Kind::keyCombo, 49, shift | command, "⇧ ⌘ Space"};
const Hotkey f13{Hotkey::Kind::keyCombo, 105, 0, "F13"};

using Calls = std::vector<std::string>;

struct Case {
    const char* name;
    Hotkey hotkey;
    std::vector<Step> steps;
    Calls expected;
};

}  // namespace

TEST(HotkeyMonitor, EventSequences) {
    const Case cases[] = {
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
        // The modifiers count at the press only.
        {"a modifier let go before the key", shiftCommandSpace,
         {down(49, shift | command), up(49, command), down(49, shift | command), up(49, shift | command)},
         {"press", "release", "press", "release"}},
        {"modifiers let go while the key repeats", shiftCommandSpace,
         {down(49, shift | command), down(49, command, true), down(49, 0, true), up(49)}, {"press", "release"}},
        {"a release without its press", shiftCommandSpace, {up(49, shift | command), down(49, command), up(49)}, {}},
        {"other keys", f13, {down(106), up(106), modifier(54, true)}, {}},
    };
    for (const auto& c : cases) {
        Fixture fixture(c.hotkey);
        EXPECT_EQ(fixture.play(c.steps), c.expected) << c.name;
    }
}

// Whatever order a person presses and lets go the keys of a combination in,
// once every key is up push-to-talk is up, and presses and releases alternate.
TEST(HotkeyMonitor, EveryKeyUpLeavesTheHotkeyUp) {
    struct Key {
        std::int64_t code;
        std::uint64_t flag;  // 0: the combination's own key
    };
    const Key chord[] = {{56, shift}, {55, command}, {49, 0}};
    std::mt19937 random(2024);
    for (int sequence = 0; sequence < 2000; ++sequence) {
        bool isDown[3] = {};
        std::vector<Step> steps;
        const auto held = [&] {
            std::uint64_t flags = 0;
            for (int k = 0; k < 3; ++k)
                if (isDown[k]) flags |= chord[k].flag;
            return flags;
        };
        const auto flip = [&](int k) {
            isDown[k] = !isDown[k];
            if (chord[k].flag != 0)
                steps.push_back(modifier(chord[k].code, isDown[k], held()));
            else
                steps.push_back(isDown[k] ? down(chord[k].code, held()) : up(chord[k].code, held()));
        };
        for (int step = 0, count = int(random() % 12); step < count; ++step) {
            const int k = int(random() % 3);
            if (chord[k].flag == 0 && isDown[k] && random() % 2)
                steps.push_back(down(chord[k].code, held(), true));
            else
                flip(k);
        }
        for (;;) {  // every key let go, in any order
            std::vector<int> stillDown;
            for (int k = 0; k < 3; ++k)
                if (isDown[k]) stillDown.push_back(k);
            if (stillDown.empty()) break;
            flip(stillDown[random() % stillDown.size()]);
        }
        SCOPED_TRACE(sequence);
        Fixture fixture(shiftCommandSpace);
        const Calls calls = fixture.play(steps);
        ASSERT_FALSE(fixture.monitor.isPressed);
        ASSERT_EQ(calls.size() % 2, 0u);
        for (std::size_t i = 0; i < calls.size(); ++i) ASSERT_EQ(calls[i], i % 2 ? "release" : "press");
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
    fixture.monitor.start();
    fixture.play({modifier(54, false)});  // owed from before the stop
    fixture.monitor.stop();

    fixture.monitor.hotkey = shiftCommandSpace;
    fixture.monitor.start();
    EXPECT_EQ(fixture.taps.listenTapMasks(), std::vector<std::uint64_t>{EventMask::keyDown | EventMask::keyUp});
    EXPECT_EQ(fixture.play({modifier(54, true), down(49, shift | command)}), Calls{"press"});
}

// A capture sheet suspends the monitor; the pane re-binds as the coordinator
// does (set the hotkey, clear isPressed, stop, start), also while the key is
// down. Whatever happens meanwhile, a reported press gets its release, the
// one of the key that made it, and nothing else acts.
TEST(HotkeyMonitor, AReportedPressGetsItsKeysReleaseAndNoOther) {
    const Hotkey f5{Hotkey::Kind::keyCombo, 96, 0, "F5"};
    using testsupport::keys::at;
    const Case cases[] = {
        {"its own key captured in its sheet, held past it", f5,
         {suspend(true), down(96), rebind(f5), suspend(false), down(96, 0, true), up(96), down(96), up(96)}, {"press", "release"}},
        {"a modifier captured in its sheet", rightCommand,
         {suspend(true), modifier(54, true, command), rebind(rightCommand), suspend(false), modifier(54, false)}, {}},
        {"pressed in a sheet, heard after it", f5,
         {suspend(true), suspend(false, 2000), at(1500, down(96)), at(1600, up(96)), at(2100, down(96)), at(2200, up(96))},
         {"press", "release"}},
        {"let go and pressed again in a sheet", f5,
         {down(96), suspend(true), up(96), down(96), up(96), suspend(false)}, {"press", "release"}},
        {"re-bound to the same key while it is down", f5, {down(96), rebind(f5), down(96, 0, true), up(96)}, {"press", "release"}},
        {"re-bound to a modifier while it is down", f5,
         {down(96), rebind(rightCommand), up(96), modifier(54, true, command), modifier(54, false)},
         {"press", "release", "press", "release"}},
        {"a modifier re-bound to a key while it is down", rightCommand,
         {modifier(54, true, command), rebind(f5), modifier(54, false), down(96), up(96)}, {"press", "release", "press", "release"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture(c.hotkey);
        EXPECT_EQ(fixture.play(c.steps), c.expected);
    }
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
