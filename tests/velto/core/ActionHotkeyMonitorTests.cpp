#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/desktop/FakeEventTapFactory.h"
#include "velto/core/ActionHotkeyMonitor.h"
#include "velto/core/ModifierFlags.h"

using platform::desktop::KeyCombo;
using platform::desktop::KeyEvent;
using testsupport::FakeEventTapFactory;
using velto::ActionHotkeyMonitor;
using velto::ActionKind;
using velto::Hotkey;
using velto::ModifierFlags;

namespace {

constexpr auto shift = ModifierFlags::shift;
constexpr auto command = ModifierFlags::command;
constexpr auto option = ModifierFlags::option;
constexpr auto control = ModifierFlags::control;

using testsupport::keys::down;
using testsupport::keys::modifier;
using testsupport::keys::up;

// The three bindings as the coordinator installs them, counting triggers.
struct Fixture {
    FakeEventTapFactory taps;
    std::chrono::steady_clock::time_point now;
    ActionHotkeyMonitor monitor{taps, [this] { return now; }};
    std::vector<std::string> triggered;

    Fixture() {
        bind(ActionKind::toggle, {Hotkey::Kind::keyCombo, 49, command | shift, "⌘ ⇧ Space"}, [] { return true; });
        bind(ActionKind::cancel, {Hotkey::Kind::keyCombo, 53, 0, "esc"}, [this] { return monitor.isRecording; });
        bind(ActionKind::repaste, {Hotkey::Kind::keyCombo, 15, command | shift, "⌘ ⇧ R"}, [this] { return monitor.hasLastTranscript; });
        monitor.start();
    }

    void bind(ActionKind kind, Hotkey hotkey, std::function<bool()> consume) {
        std::string name(velto::rawValue(kind));
        monitor.setBinding(kind, {std::move(hotkey), std::move(consume), [this, name] { triggered.push_back(name); }});
    }

    // Whether each event was swallowed.
    std::vector<bool> play(const std::vector<KeyEvent>& events) {
        std::vector<bool> swallowed;
        for (const auto& event : events) swallowed.push_back(*taps.sendToActive(event));
        return swallowed;
    }
};

using Answers = std::vector<bool>;
using Names = std::vector<std::string>;

}  // namespace

TEST(ActionHotkeyMonitor, ConsumeTestDecidesSwallowAndTrigger) {
    Fixture f;
    EXPECT_EQ(f.play({down(53), up(53)}), (Answers{false, false})) << "escape passes while idle";
    EXPECT_EQ(f.play({down(15, command | shift), up(15, command | shift)}), (Answers{false, false}));
    EXPECT_TRUE(f.triggered.empty());

    f.monitor.isRecording = true;
    f.monitor.hasLastTranscript = true;
    EXPECT_EQ(f.play({down(53), up(53)}), (Answers{true, true}));
    EXPECT_EQ(f.play({down(15, command | shift), up(15, command | shift)}), (Answers{true, true}));
    EXPECT_EQ(f.triggered, (Names{"cancel", "repaste"})) << "triggers fire on key-down only";
}

TEST(ActionHotkeyMonitor, MatchesModifiersExactly) {
    Fixture f;
    f.monitor.isRecording = true;
    EXPECT_EQ(f.play({down(49, command | shift | option), down(53, command), down(49, command | shift | 0x10000 | 0x800000)}),
              (Answers{false, false, true}));
    EXPECT_EQ(f.triggered, Names{"toggle"});
}

TEST(ActionHotkeyMonitor, AutoRepeatIsSwallowedWithoutTriggeringAgain) {
    Fixture f;
    EXPECT_EQ(f.play({down(49, command | shift), down(49, command | shift, true), down(49, command | shift, true), up(49, command | shift)}),
              (Answers{true, true, true, true}));
    EXPECT_EQ(f.triggered, Names{"toggle"});
}

TEST(ActionHotkeyMonitor, ModifierOnlyBindingFiresOnPressAndIsNeverSwallowed) {
    Fixture f;
    f.bind(ActionKind::toggle, {Hotkey::Kind::modifierOnly, 61, 0, "Right ⌥"}, [] { return true; });
    // Left option is another key; a press seen twice (its release lost) is one press.
    EXPECT_EQ(f.play({modifier(58, true), modifier(61, true), modifier(61, true), modifier(61, false), modifier(61, true)}),
              (Answers{false, false, false, false, false}));
    EXPECT_EQ(f.triggered, (Names{"toggle", "toggle"}));
}

TEST(ActionHotkeyMonitor, ReplacingABindingTakesEffectAtOnce) {
    Fixture f;
    f.monitor.isRecording = true;
    f.bind(ActionKind::cancel, {Hotkey::Kind::keyCombo, 8, control, "⌃ C"}, [&] { return f.monitor.isRecording; });
    EXPECT_EQ(f.taps.activeTapsCreated(), 1);
    EXPECT_EQ(f.play({down(53), down(8, control)}), (Answers{false, true}));
    EXPECT_EQ(f.triggered, Names{"cancel"});
    auto intercepted = f.taps.interceptedKeys();
    ASSERT_TRUE(intercepted);
    EXPECT_EQ(intercepted->size(), 3u);
    EXPECT_NE(std::find(intercepted->begin(), intercepted->end(), KeyCombo{8, control}), intercepted->end());

    f.bind(ActionKind::repaste, {Hotkey::Kind::modifierOnly, 61, 0, "Right ⌥"}, [] { return true; });
    EXPECT_EQ(f.taps.interceptedKeys()->size(), 2u) << "modifier-only bindings are listened to, not intercepted";
}

// The press that chose a binding in the settings reaches the monitor after
// the binding is in place (the tap hands it over late): only presses the
// window system made after the change act.
TEST(ActionHotkeyMonitor, ABindingActsOnlyOnPressesMadeAfterIt) {
    using testsupport::keys::at;
    constexpr std::uint32_t boundAt = 1000;
    struct Row {
        const char* name;
        Hotkey hotkey;
        std::uint32_t boundAt;
        std::vector<KeyEvent> events;
        Names triggered;
    };
    const Hotkey leftControl{Hotkey::Kind::modifierOnly, 59, 0, "⌃"};
    const Hotkey controlK{Hotkey::Kind::keyCombo, 40, control, "⌃ K"};
    const std::vector<Row> rows{
        {"the modifier's press that chose it, held", leftControl, boundAt, {at(990, modifier(59, true))}, {}},
        {"then let go and pressed again", leftControl, boundAt,
         {at(990, modifier(59, true)), at(1400, modifier(59, false)), at(1600, modifier(59, true))}, {"toggle"}},
        {"a quick tap queued across the change", leftControl, boundAt,
         {at(990, modifier(59, true)), at(999, modifier(59, false)), at(1600, modifier(59, true))}, {"toggle"}},
        {"a press in the change's millisecond", leftControl, boundAt, {at(boundAt, modifier(59, true))}, {}},
        {"the combination's press that chose it", controlK, boundAt,
         {at(990, down(40, control)), at(1100, up(40, control)), at(1600, down(40, control))}, {"toggle"}},
        {"times wrap around", leftControl, 8,
         {at(0xfffffff0, modifier(59, true)), at(4, modifier(59, false)), at(16, modifier(59, true))}, {"toggle"}},
        {"a press of unknown time", leftControl, boundAt, {modifier(59, true)}, {"toggle"}},
        {"a change of unknown time", leftControl, 0, {at(990, modifier(59, true))}, {"toggle"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        f.taps.setTime(row.boundAt);
        f.bind(ActionKind::toggle, row.hotkey, [] { return true; });
        f.play(row.events);
        EXPECT_EQ(f.triggered, row.triggered);
    }
}

// However long Ravik runs, and across the wrap of the server's clock (every
// 49.7 days), a press made after the binding acts.
TEST(ActionHotkeyMonitor, ABindingActsOnPressesMadeAnyTimeAfterIt) {
    using testsupport::keys::at;
    using namespace std::chrono_literals;
    constexpr std::uint32_t late = 1u << 31;  // the server's times tell no order this far apart
    struct Row {
        const char* name;
        Hotkey hotkey;
        std::uint32_t boundAt;
        std::chrono::milliseconds elapsed;
        KeyEvent press;
        Names triggered;
    };
    const Hotkey leftControl{Hotkey::Kind::modifierOnly, 59, 0, "⌃"};
    const Hotkey f8{Hotkey::Kind::keyCombo, 100, 0, "F8"};
    const std::vector<Row> rows{
        {"2^31 ms after", leftControl, 1000, std::chrono::milliseconds(late), at(1000 + late, modifier(59, true)), {"toggle"}},
        {"40 days after", f8, 1000, 40 * 24h, at(1000 + 3'456'000'000u, down(100)), {"toggle"}},
        {"30 days after, across the wrap", leftControl, 0xf000'0000, 30 * 24h, at(0xf000'0000 + 2'592'000'000u, modifier(59, true)),
         {"toggle"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        f.taps.setTime(row.boundAt);
        f.bind(ActionKind::toggle, row.hotkey, [] { return true; });
        f.now += row.elapsed;
        f.play({row.press});
        EXPECT_EQ(f.triggered, row.triggered);
    }
}

// While a capture sheet shows every key is its own: nothing is grabbed, also
// for a binding it sets meanwhile, and nothing acts; afterwards a press made
// meanwhile still does not.
TEST(ActionHotkeyMonitor, WhileSuspendedNothingIsInterceptedOrActs) {
    using testsupport::keys::at;
    Fixture f;
    f.monitor.isRecording = true;
    f.bind(ActionKind::repaste, {Hotkey::Kind::modifierOnly, 61, 0, "Right ⌥"}, [] { return true; });
    f.taps.setTime(1000);
    f.play({at(900, modifier(61, true))});
    EXPECT_EQ(f.triggered, Names{"repaste"});

    f.monitor.setSuspended(true);
    EXPECT_EQ(f.taps.interceptedKeys(), std::vector<KeyCombo>{});
    EXPECT_EQ(f.play({at(1050, down(53)), at(1100, modifier(61, false))}), (Answers{false, false}));
    f.bind(ActionKind::toggle, {Hotkey::Kind::keyCombo, 100, 0, "F8"}, [] { return true; });
    f.bind(ActionKind::cancel, {Hotkey::Kind::modifierOnly, 59, 0, "⌃"}, [] { return true; });
    EXPECT_EQ(f.taps.interceptedKeys(), std::vector<KeyCombo>{}) << "a binding set meanwhile";
    EXPECT_EQ(f.play({at(1300, modifier(59, true)), at(1400, down(100))}), (Answers{false, false}));
    EXPECT_EQ(f.triggered, Names{"repaste"});

    f.taps.setTime(2000);
    f.monitor.setSuspended(false);
    EXPECT_EQ(f.taps.interceptedKeys(), (std::vector<KeyCombo>{KeyCombo{100, 0}}));
    f.play({at(1500, down(100)), at(1510, up(100))});  // made during the sheet, arriving after it
    EXPECT_EQ(f.triggered, Names{"repaste"});
    // Right Option went up during the sheet, Control was pressed in it.
    f.play({at(2100, modifier(59, false)), at(2200, modifier(61, true)), at(2300, modifier(59, true)), at(2400, down(100))});
    EXPECT_EQ(f.triggered, (Names{"repaste", "repaste", "cancel", "toggle"}));
}

TEST(ActionHotkeyMonitor, StartOnceAndStartErrors) {
    FakeEventTapFactory taps;
    ActionHotkeyMonitor monitor(taps);
    taps.listenAccessGranted = false;
    try {
        monitor.start();
        FAIL();
    } catch (const ActionHotkeyMonitor::StartError& error) {
        EXPECT_EQ(error.description(), "Input monitoring unavailable (no XInput2) - action hotkeys can't install.");
    }
    taps.listenAccessGranted = true;
    taps.refuseTaps = true;
    try {
        monitor.start();
        FAIL();
    } catch (const ActionHotkeyMonitor::StartError& error) {
        EXPECT_EQ(error.description(), "Failed to listen for the action hotkeys on the X server.");
    }
    taps.refuseTaps = false;
    monitor.start();
    monitor.start();
    EXPECT_EQ(taps.activeTapsCreated(), 1);
}

TEST(ActionKind, RawValues) {
    for (ActionKind kind : velto::allActionKinds) EXPECT_EQ(velto::actionKindFromRawValue(velto::rawValue(kind)), kind);
    EXPECT_EQ(velto::rawValue(ActionKind::repaste), "repaste");
    EXPECT_FALSE(velto::actionKindFromRawValue("Toggle"));
}
