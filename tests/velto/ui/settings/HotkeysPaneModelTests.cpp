#include <gtest/gtest.h>

#include "platform/desktop/InMemoryUserDefaults.h"
#include "velto/core/ActionKindDefaults.h"
#include "velto/core/settings/hotkeys/HotkeyCapture.h"
#include "velto/core/settings/hotkeys/HotkeysPaneModel.h"

using velto::ActionKind;
using velto::CaptureEvent;
using velto::Hotkey;
using velto::HotkeyCapture;
using velto::HotkeysPaneModel;
using Target = HotkeysPaneModel::CaptureTarget;
using Kind = Hotkey::Kind;

namespace {

struct HotkeysFixture {
    platform::desktop::InMemoryUserDefaults defaults;
    std::vector<Hotkey> pttChanges;
    std::vector<std::pair<ActionKind, Hotkey>> actionChanges;
    std::vector<std::string> calls;  // the sheet's showing and the changes, in order

    std::unique_ptr<HotkeysPaneModel> make() {
        return std::make_unique<HotkeysPaneModel>(
            defaults,
            [this](const Hotkey& h) {
                pttChanges.push_back(h);
                calls.push_back("ptt " + h.displayName);
            },
            [this](ActionKind k, const Hotkey& h) {
                actionChanges.emplace_back(k, h);
                calls.push_back(std::string(velto::rawValue(k)) + " " + h.displayName);
            },
            [this](bool capturing) { calls.push_back(capturing ? "sheet shows" : "sheet gone"); });
    }
};

}  // namespace

TEST(HotkeysPaneModel, LoadsStoredBindingsElseTheBuiltInOnes) {
    HotkeysFixture f;
    {
        auto model = f.make();
        EXPECT_EQ(model->current(Target::ptt), (Hotkey{Kind::modifierOnly, 54, 0, "Right ⌘"}));
        EXPECT_EQ(model->current(ActionKind::toggle).displayName, "⌘ ⇧ Space");
        EXPECT_EQ(model->current(ActionKind::cancel).displayName, "esc");
        EXPECT_EQ(model->current(ActionKind::repaste).displayName, "⌘ ⇧ R");
        EXPECT_TRUE(model->isSelected(Hotkey::presets()[0]));
        EXPECT_EQ(model->captureTarget(), std::nullopt);
        for (ActionKind kind : velto::allActionKinds) EXPECT_TRUE(HotkeysPaneModel::isDefault(kind, model->current(kind)));
    }
    velto::encodeHotkey(f.defaults, {Kind::keyCombo, 96, 0, "my F5"}, "dictation.hotkey.v1");
    f.defaults.setString("dictation.toggle.v1", "not data");
    const std::string partial = R"({"kind":"keyCombo"})";
    f.defaults.setData("dictation.cancel.v1", {partial.begin(), partial.end()});
    velto::encodeHotkey(f.defaults, {Kind::keyCombo, 40, 0x100000, "⌘ K"}, "dictation.repaste.v1");
    auto model = f.make();
    EXPECT_EQ(model->current(Target::ptt).displayName, "my F5");
    EXPECT_TRUE(model->isSelected(Hotkey::presets()[3]));
    EXPECT_EQ(model->current(ActionKind::toggle), velto::defaultHotkey(ActionKind::toggle));
    EXPECT_EQ(model->current(ActionKind::cancel), velto::defaultHotkey(ActionKind::cancel));
    EXPECT_EQ(model->current(ActionKind::repaste).displayName, "⌘ K");
    EXPECT_TRUE(f.pttChanges.empty());
    EXPECT_TRUE(f.actionChanges.empty());
}

TEST(HotkeysPaneModel, PresetsAndTheCustomMarkCompareKindCodeAndModifiersOnly) {
    HotkeysFixture f;
    auto model = f.make();
    const std::vector<std::string> names{"Right ⌘", "Right ⌥", "fn", "F5", "F13", "⌃ Space"};
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(Hotkey::presets()[i].displayName, names[i]);

    struct Case {
        Hotkey hotkey;
        bool custom;
    };
    for (const Case& c : {Case{{Kind::keyCombo, 96, 0, "renamed"}, false}, Case{{Kind::keyCombo, 96, 0x40000, "⌃ F5"}, true},
                          Case{{Kind::keyCombo, 54, 0, "Right ⌘"}, true}, Case{{Kind::modifierOnly, 63, 0, ""}, false}}) {
        SCOPED_TRACE(c.hotkey.displayName);
        EXPECT_EQ(model->isCustom(c.hotkey), c.custom);
    }
}

TEST(HotkeysPaneModel, APresetIsStoredThenReportedOnceEachTime) {
    HotkeysFixture f;
    auto model = f.make();
    int changes = 0;
    QObject::connect(model.get(), &HotkeysPaneModel::bindingsChanged, [&] { ++changes; });
    const Hotkey controlSpace = Hotkey::presets()[5];
    model->selectPreset(controlSpace);
    EXPECT_EQ(velto::decodeHotkey(f.defaults, "dictation.hotkey.v1"), (Hotkey{Kind::keyCombo, 49, 0x40000, "⌃ Space"}));
    EXPECT_EQ(f.pttChanges, std::vector<Hotkey>{controlSpace});
    EXPECT_TRUE(model->isSelected(controlSpace));
    model->selectPreset(controlSpace);  // again: all three steps again
    EXPECT_EQ(f.pttChanges.size(), 2u);
    EXPECT_EQ(changes, 2);
}

TEST(HotkeysPaneModel, CapturesApplyToTheirTargetAndCloseTheSheet) {
    HotkeysFixture f;
    auto model = f.make();
    const Hotkey captured{Kind::keyCombo, 96, 0x40000, "⌃ F5"};

    model->openCapture(Target::ptt);
    EXPECT_EQ(model->captureTarget(), Target::ptt);
    model->captured(captured);
    EXPECT_EQ(model->captureTarget(), std::nullopt);
    EXPECT_TRUE(model->isCustom(model->current(Target::ptt)));
    EXPECT_EQ(velto::decodeHotkey(f.defaults, "dictation.hotkey.v1"), captured);

    model->openCapture(Target::cancel);
    model->captured(captured);
    ASSERT_EQ(f.actionChanges.size(), 1u);
    EXPECT_EQ(f.actionChanges[0], std::make_pair(ActionKind::cancel, captured));
    EXPECT_FALSE(f.defaults.value("dictation.cancel.v1"));  // the receiver stores it
    EXPECT_FALSE(HotkeysPaneModel::isDefault(ActionKind::cancel, model->current(ActionKind::cancel)));

    model->openCapture(Target::toggle);
    model->closeCapture();
    EXPECT_EQ(model->captureTarget(), std::nullopt);
    EXPECT_EQ(f.actionChanges.size(), 1u);
    EXPECT_EQ(f.pttChanges.size(), 1u);
}

// While the sheet shows the hotkeys give every key to it; they act again
// once a capture is applied, however the sheet goes.
TEST(HotkeysPaneModel, TellsWhenTheSheetShowsAndGoes) {
    HotkeysFixture f;
    const Hotkey f8{Kind::keyCombo, 100, 0, "F8"};
    auto model = f.make();
    model->openCapture(Target::toggle);
    model->openCapture(Target::ptt);
    model->captured(f8);
    model->closeCapture();
    model->openCapture(Target::cancel);
    model->closeCapture();
    model->openCapture(Target::repaste);
    model.reset();  // with its pane, the window closed
    EXPECT_EQ(f.calls,
              (std::vector<std::string>{"sheet shows", "ptt F8", "sheet gone", "sheet shows", "sheet gone", "sheet shows", "sheet gone"}));
}

TEST(HotkeysPaneModel, ResetRestoresTheBuiltInBindingAndIsDefaultIgnoresNames) {
    HotkeysFixture f;
    velto::encodeHotkey(f.defaults, {Kind::keyCombo, 49, 0x120000, "⇧ ⌘ Space"}, "dictation.toggle.v1");
    velto::encodeHotkey(f.defaults, {Kind::modifierOnly, 15, 0x120000, "R"}, "dictation.repaste.v1");
    auto model = f.make();
    EXPECT_TRUE(HotkeysPaneModel::isDefault(ActionKind::toggle, model->current(ActionKind::toggle)));
    EXPECT_FALSE(HotkeysPaneModel::isDefault(ActionKind::repaste, model->current(ActionKind::repaste)));

    model->reset(ActionKind::repaste);
    EXPECT_EQ(model->current(ActionKind::repaste), velto::defaultHotkey(ActionKind::repaste));
    EXPECT_EQ(f.actionChanges,
              (std::vector<std::pair<ActionKind, Hotkey>>{{ActionKind::repaste, velto::defaultHotkey(ActionKind::repaste)}}));
    EXPECT_TRUE(HotkeysPaneModel::isDefault(ActionKind::repaste, model->current(ActionKind::repaste)));
}

TEST(HotkeysPaneModel, SheetTitles) {
    const std::vector<std::pair<Target, std::string>> titles{{Target::ptt, "Push-to-talk"},
                                                             {Target::toggle, "Toggle dictation"},
                                                             {Target::cancel, "Cancel recording"},
                                                             {Target::repaste, "Re-paste last transcript"}};
    for (const auto& [target, title] : titles) EXPECT_EQ(HotkeysPaneModel::sheetTitle(target), title);
}

TEST(HotkeyCapture, HandlesEachKindOfEvent) {
    using Type = CaptureEvent::Type;
    constexpr std::uint64_t capsLock = 0x10000, fn = 0x800000, all = 0x1e0000;
    struct Case {
        const char* name;
        bool allowModifierOnly;
        CaptureEvent event;
        std::optional<Hotkey> capture;  // none: nothing captured
        bool cancels = false;
    };
    const Case cases[] = {
        {"bare escape", true, {Type::keyDown, 53, 0}, std::nullopt, true},
        {"escape under caps lock", true, {Type::keyDown, 53, capsLock}, std::nullopt, true},
        {"shift escape", true, {Type::keyDown, 53, 0x20000}, Hotkey{Kind::keyCombo, 53, 0x20000, "Shift esc"}},
        {"F5", true, {Type::keyDown, 96, 0}, Hotkey{Kind::keyCombo, 96, 0, "F5"}},
        {"right command alone", true, {Type::flagsChanged, 54, 0x100000}, Hotkey{Kind::modifierOnly, 54, 0, "Right Super"}},
        {"left command alone", true, {Type::flagsChanged, 55, 0}, Hotkey{Kind::modifierOnly, 55, 0, "Super"}},
        {"fn alone", true, {Type::flagsChanged, 63, fn}, Hotkey{Kind::modifierOnly, 63, 0, "fn"}},
        {"caps lock", true, {Type::flagsChanged, 57, capsLock}, std::nullopt},
        {"modifier change not allowed", false, {Type::flagsChanged, 54, 0x100000}, std::nullopt},
        {"command K", false, {Type::keyDown, 40, 0x100000 | capsLock | fn}, Hotkey{Kind::keyCombo, 40, 0x100000, "Super K"}},
        {"all four modifiers", true, {Type::keyDown, 0, all}, Hotkey{Kind::keyCombo, 0, all, "Ctrl Alt Shift Super A"}},
        {"unnamed key", true, {Type::keyDown, 110, 0}, Hotkey{Kind::keyCombo, 110, 0, "Key 0x6E"}},
        {"other event", true, {Type::other, 0, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Hotkey> captures;
        int cancels = 0;
        HotkeyCapture capture(
            c.allowModifierOnly, [&](const Hotkey& h) { captures.push_back(h); }, [&] { ++cancels; });
        capture.handle(c.event);
        EXPECT_EQ(cancels, c.cancels ? 1 : 0);
        if (c.capture) {
            EXPECT_EQ(captures, std::vector<Hotkey>{*c.capture});
            EXPECT_EQ(capture.capturedKey(), c.capture->displayName);
        } else {
            EXPECT_TRUE(captures.empty());
            EXPECT_EQ(capture.capturedKey(), "Press a key…");
        }
    }
}

TEST(HotkeyCapture, KeepsCapturingUntilTheSheetGoes) {
    std::vector<Hotkey> captures;
    int cancels = 0;
    HotkeyCapture capture(
        true, [&](const Hotkey& h) { captures.push_back(h); }, [&] { ++cancels; });
    capture.handle({CaptureEvent::Type::keyDown, 96, 0});
    capture.handle({CaptureEvent::Type::keyDown, 53, 0});
    capture.handle({CaptureEvent::Type::flagsChanged, 61, 0});
    capture.handle({CaptureEvent::Type::keyDown, 53, 0});
    EXPECT_EQ(captures.size(), 2u);
    EXPECT_EQ(cancels, 2);
    EXPECT_EQ(capture.capturedKey(), "Right Alt");
}

TEST(KeycapDisplay, SplitsAtSingleSpacesDroppingEmptyPieces) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"⌘ ⇧ Space", {"⌘", "⇧", "Space"}},
        {"Right ⌘", {"Right", "⌘"}},
        {"Key 0x32", {"Key", "0x32"}},
        {"Press a key…", {"Press", "a", "key…"}},
        {"  a  b ", {"a", "b"}},
        {"", {}},
        {"tab\there", {"tab\there"}},
    };
    for (const auto& [label, pieces] : cases) {
        SCOPED_TRACE(label);
        EXPECT_EQ(velto::keycapPieces(label), pieces);
    }
}
