#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/QtPasteboard.h"
#include "platform/desktop/X11EventTapFactory.h"
#include "platform/desktop/X11KeyPoster.h"
#include "support/x11/X11TestSupport.h"
#include "velto/core/ActionHotkeyMonitor.h"
#include "velto/core/ActionKindDefaults.h"
#include "velto/core/HotkeyMonitor.h"
#include "velto/core/HotkeySuspension.h"
#include "velto/core/TextInjector.h"
#include "velto/core/settings/hotkeys/HotkeysPaneModel.h"
#include "velto/ui/settings/SettingsFixture.h"
#include "velto/ui/settings/SettingsRootView.h"
#include "velto/ui/settings/SettingsWindow.h"
#include "velto/ui/settings/hotkeys/CustomCaptureSheet.h"
#include "velto/ui/settings/hotkeys/HotkeysPane.h"

using testsupport::eventually;
using testsupport::settle;
using testsupport::xdotool;
using Target = velto::HotkeysPaneModel::CaptureTarget;
using Calls = std::vector<std::string>;

namespace {

// The settings window on the hotkeys pane, its callbacks leading to the
// monitors on the server's keyboard as the coordinator installs and restarts
// them; `calls` notes what the hotkeys do.
struct HotkeysOnTheServer {
    testsupport::SettingsFixture f;
    std::unique_ptr<velto::SettingsWindowController> settings = f.controller();
    platform::desktop::X11EventTapFactory taps;
    velto::ActionHotkeyMonitor actions{taps};
    velto::HotkeyMonitor pushToTalk{taps, velto::Hotkey::pushToTalkDefault()};
    velto::HotkeySuspension suspension{taps, pushToTalk, actions};
    Calls calls;

    explicit HotkeysOnTheServer(bool pushToTalkRunning) {
        settings->onActionHotkeyChange = [this](velto::ActionKind kind, const velto::Hotkey& hotkey) { install(kind, hotkey); };
        settings->onHotkeyCapture = [this](bool capturing) { suspension.setCapturing(capturing); };
        settings->onHotkeyChange = [this](const velto::Hotkey& hotkey) {
            pushToTalk.hotkey = hotkey;
            pushToTalk.isPressed = false;
            if (pushToTalk.isRunning()) {
                pushToTalk.stop();
                pushToTalk.start();
            }
        };
        pushToTalk.onPress = [this] { calls.push_back("press"); };
        pushToTalk.onRelease = [this] { calls.push_back("release"); };
        for (velto::ActionKind kind : velto::allActionKinds) install(kind, velto::defaultHotkey(kind));
        actions.start();
        if (pushToTalkRunning) pushToTalk.start();
        settings->show(velto::SettingsPane::hotkeys);
        testsupport::activate(*settings->window());
    }
    ~HotkeysOnTheServer() {
        if (settings->window()) settings->window()->hide();
        settings.reset();
        testsupport::deletePendingWidgets();
    }

    void install(velto::ActionKind kind, const velto::Hotkey& hotkey) {
        std::function<bool()> consume = [] { return true; };
        if (kind == velto::ActionKind::cancel) consume = [this] { return actions.isRecording; };
        if (kind == velto::ActionKind::repaste) consume = [this] { return actions.hasLastTranscript; };
        actions.setBinding(kind, {hotkey, consume, [this, kind] { calls.emplace_back(velto::rawValue(kind)); }});
    }

    velto::HotkeysPane& pane() { return *static_cast<velto::HotkeysPane*>(settings->window()->rootView().pane()); }
};

// The keys that reached the application's widgets.
class KeysSeen : public QObject {
public:
    KeysSeen() { qApp->installEventFilter(this); }
    bool pressed(int key) const { return std::find(pressed_.begin(), pressed_.end(), key) != pressed_.end(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && watched->isWidgetType()) pressed_.push_back(static_cast<QKeyEvent*>(event)->key());
        return false;
    }

private:
    std::vector<int> pressed_;
};

struct CaptureRow {
    std::string name;
    Target target;
    QString key;          // as xdotool names it
    std::int64_t keycode;  // what the sheet captures
    int heldMs;            // 0: the press and release go together
    bool pushToTalkRunning;
    Calls later;  // a later tap of the key
};

}  // namespace

// A hotkey captured in its sheet does not act on the key stroke that chose it,
// which the monitors may hear of after the new binding is in place; the key's
// next stroke acts as usual.
TEST(CapturedHotkeysX11, TheStrokeThatChoseAHotkeyDoesNotFireIt) {
    testsupport::WindowManager manager;
    ASSERT_TRUE(manager.running());
    testsupport::setKeyRepeat(660, 25);
    const std::vector<CaptureRow> rows{
        {"toggle: left Control tapped", Target::toggle, "Control_L", 59, 0, true, {"toggle"}},
        {"toggle: left Control held", Target::toggle, "Control_L", 59, 1000, true, {"toggle"}},
        {"toggle: F5 held", Target::toggle, "F5", 96, 1000, true, {"toggle"}},
        {"push-to-talk: left Control tapped", Target::ptt, "Control_L", 59, 0, true, {"press", "release"}},
        {"push-to-talk: F5 held", Target::ptt, "F5", 96, 1000, true, {"press", "release"}},
        {"push-to-talk started while the key is held", Target::ptt, "Control_L", 59, 1000, false, {"press", "release"}},
    };
    for (const CaptureRow& row : rows) {
        SCOPED_TRACE(row.name);
        HotkeysOnTheServer w(row.pushToTalkRunning);
        auto& pane = w.pane();
        pane.model().openCapture(row.target);
        ASSERT_TRUE(eventually([&] { return pane.sheet() && pane.sheet()->isVisible() && pane.sheet()->isMonitoring(); }));
        testsupport::activate(*pane.sheet());

        if (row.heldMs == 0) {
            xdotool({"key", row.key});
            ASSERT_TRUE(eventually([&] { return pane.model().current(row.target).keycode == row.keycode; }));
        } else {
            xdotool({"keydown", row.key});
            ASSERT_TRUE(eventually([&] { return pane.model().current(row.target).keycode == row.keycode; }));
            // The coordinator starts a push-to-talk tap that failed before on its next try.
            if (!w.pushToTalk.isRunning()) w.pushToTalk.start();
            settle(row.heldMs);
            xdotool({"keyup", row.key});
        }
        ASSERT_TRUE(eventually([&] { return !pane.model().captureTarget(); })) << "the sheet closed";
        settle(300);
        EXPECT_EQ(w.calls, Calls{}) << "the stroke that chose the hotkey fired it";

        w.calls.clear();
        xdotool({"key", row.key});
        EXPECT_TRUE(eventually([&] { return w.calls.size() >= row.later.size(); }));
        settle(100);
        EXPECT_EQ(w.calls, row.later) << "a later stroke";
    }
}

namespace {

struct OwnKeyRow {
    std::string name;
    Target target;
    velto::Hotkey hotkey;  // the target's binding, pressed in its sheet
    QString key;
    int heldMs;  // 0: the press and release go together
    Calls later;
};

}  // namespace

// While a capture sheet shows every key is its own: a current hotkey pressed
// in its sheet is captured again and acts neither then nor while it is held
// after the sheet has gone; its next stroke acts.
TEST(CapturedHotkeysX11, AHotkeyPressedInItsOwnSheetIsCapturedAndDoesNotAct) {
    testsupport::WindowManager manager;
    ASSERT_TRUE(manager.running());
    testsupport::setKeyRepeat(660, 25);
    using Kind = velto::Hotkey::Kind;
    const std::vector<OwnKeyRow> rows{
        {"push-to-talk: F5 held", Target::ptt, {Kind::keyCombo, 96, 0, "F5"}, "F5", 1500, {"press", "release"}},
        {"toggle: F8", Target::toggle, {Kind::keyCombo, 100, 0, "F8"}, "F8", 0, {"toggle"}},
        {"toggle: left Control alone", Target::toggle, {Kind::modifierOnly, 59, 0, "Ctrl"}, "Control_L", 0, {"toggle"}},
    };
    for (const OwnKeyRow& row : rows) {
        SCOPED_TRACE(row.name);
        HotkeysOnTheServer w(true);
        auto& pane = w.pane();
        pane.model().apply(row.target, row.hotkey);
        pane.model().openCapture(row.target);
        ASSERT_TRUE(eventually([&] { return pane.sheet() && pane.sheet()->isVisible() && pane.sheet()->isMonitoring(); }));
        testsupport::activate(*pane.sheet());

        xdotool({row.heldMs == 0 ? "key" : "keydown", row.key});
        ASSERT_TRUE(eventually([&] { return !pane.model().captureTarget(); })) << "captured";
        EXPECT_EQ(pane.model().current(row.target).kind, row.hotkey.kind);
        EXPECT_EQ(pane.model().current(row.target).keycode, row.hotkey.keycode);
        if (row.heldMs != 0) {
            settle(row.heldMs);
            xdotool({"keyup", row.key});
        }
        settle(300);
        EXPECT_EQ(w.calls, Calls{}) << "the hotkey acted in its sheet";

        xdotool({"key", row.key});
        EXPECT_TRUE(eventually([&] { return w.calls.size() >= row.later.size(); }));
        settle(100);
        EXPECT_EQ(w.calls, row.later) << "a later stroke";
    }
}

// Push-to-talk set anew while its key is down, to a hotkey of the other
// kind: the key's release is still reported, and ends the recording.
TEST(CapturedHotkeysX11, PushToTalkReportsTheReleaseOfAKeyDownAcrossARebind) {
    testsupport::WindowManager manager;
    ASSERT_TRUE(manager.running());
    HotkeysOnTheServer w(true);
    auto& pane = w.pane();
    pane.model().apply(Target::ptt, {velto::Hotkey::Kind::keyCombo, 96, 0, "F5"});
    xdotool({"keydown", "F5"});
    ASSERT_TRUE(eventually([&] { return w.calls == Calls{"press"}; }));
    pane.model().apply(Target::ptt, {velto::Hotkey::Kind::modifierOnly, 59, 0, "Ctrl"});
    xdotool({"keyup", "F5"});
    EXPECT_TRUE(eventually([&] { return w.calls.size() >= 2; }));
    EXPECT_EQ(w.calls, (Calls{"press", "release"}));
}

// The rest of a chord begun in a capture sheet acts on nothing: left Super,
// captured alone for push-to-talk, then Shift and Space while it is down do
// not toggle, and the Space goes on to the focused window; once every key is
// up the toggle acts again.
TEST(CapturedHotkeysX11, TheRestOfAChordBegunInASheetActsOnNothing) {
    testsupport::WindowManager manager;
    ASSERT_TRUE(manager.running());
    HotkeysOnTheServer w(true);
    auto& pane = w.pane();
    pane.model().openCapture(Target::ptt);
    ASSERT_TRUE(eventually([&] { return pane.sheet() && pane.sheet()->isVisible() && pane.sheet()->isMonitoring(); }));
    testsupport::activate(*pane.sheet());

    // Key by key through XTest: xdotool presses left Super along with the right one.
    testsupport::playKeys({{XK_Super_L, true}});
    ASSERT_TRUE(eventually([&] { return !pane.model().captureTarget(); })) << "captured";
    EXPECT_EQ(pane.model().current(Target::ptt).keycode, 55);
    testsupport::OtherApplication other;
    ASSERT_TRUE(other.focus());
    testsupport::playKeys({{XK_Shift_L, true}, {XK_space, true}});
    std::vector<unsigned long> typed;
    EXPECT_TRUE(eventually([&] {
        for (unsigned long keysym : other.pressedKeys()) typed.push_back(keysym);
        return std::find(typed.begin(), typed.end(), XK_space) != typed.end();
    })) << "the Space reached the focused window";
    testsupport::playKeys({{XK_space, false}, {XK_Shift_L, false}, {XK_Super_L, false}});
    ASSERT_TRUE(eventually([&] { return !w.suspension.isSuspended(); })) << "every key is up";
    EXPECT_EQ(w.calls, Calls{});

    testsupport::playKeys(
        {{XK_Super_R, true}, {XK_Shift_L, true}, {XK_space, true}, {XK_space, false}, {XK_Shift_L, false}, {XK_Super_R, false}});
    EXPECT_TRUE(eventually([&] { return !w.calls.empty(); }));
    EXPECT_EQ(w.calls, Calls{"toggle"});
}

// The same chord in a sheet opened from push-to-talk's "Custom…" tile by the
// keyboard, which has the keyboard again once the sheet has gone: the Shift
// and Space pressed while Super is down press nothing there either; a Space
// pressed after it opens the sheet again.
TEST(CapturedHotkeysX11, TheRestOfAChordBegunInASheetPressesNothingInTheWindow) {
    testsupport::WindowManager manager;
    ASSERT_TRUE(manager.running());
    HotkeysOnTheServer w(true);
    int sheets = 0;
    w.settings->onHotkeyCapture = [&w, &sheets](bool capturing) {
        sheets += capturing;
        w.suspension.setCapturing(capturing);
    };
    auto& pane = w.pane();
    auto* custom = pane.findChild<QWidget*>("customTile");
    ASSERT_NE(custom, nullptr);
    custom->setFocus(Qt::TabFocusReason);
    testsupport::tapKey(XK_Return);
    ASSERT_TRUE(eventually([&] { return pane.sheet() && pane.sheet()->isActiveWindow() && pane.sheet()->isMonitoring(); }));
    testsupport::playKeys({{XK_Super_L, true}});
    ASSERT_TRUE(eventually([&] { return !pane.model().captureTarget() && custom->hasFocus(); })) << "captured";
    EXPECT_EQ(pane.model().current(Target::ptt).keycode, 55);

    // F7 comes after the chord on the same connection: once it is here, so was the rest.
    KeysSeen seen;
    testsupport::playKeys({{XK_Shift_L, true, 60},
                           {XK_space, true, 60},
                           {XK_space, false, 60},
                           {XK_Shift_L, false, 60},
                           {XK_Super_L, false, 60},
                           {XK_F7, true, 60},
                           {XK_F7, false, 30}});
    ASSERT_TRUE(eventually([&] { return seen.pressed(Qt::Key_F7); }));
    EXPECT_EQ(sheets, 1) << "the chord's Space pressed the tile";
    EXPECT_EQ(pane.model().current(Target::ptt).keycode, 55);

    testsupport::tapKey(XK_space);
    EXPECT_TRUE(eventually([&] { return sheets == 2; })) << "a Space of its own presses the tile";
}

// A key pressed in a capture sheet and let go after the keyboard mapping
// changed holds the hotkeys back no more: Caps Lock, which the toggle's
// sheet does not capture, down as the sheet is cancelled by the mouse, then
// given another symbol, or none, before it goes up.
TEST(CapturedHotkeysX11, AKeyPressedInASheetAndLetGoAfterAMappingChangeHoldsNothingBack) {
    testsupport::WindowManager manager;
    ASSERT_TRUE(manager.running());
    const struct {
        const char* name;
        unsigned long becomes;
    } rows[] = {{"made a Control key", XK_Control_L}, {"made a letter", XK_q}, {"given no symbol", 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HotkeysOnTheServer w(true);
        auto& pane = w.pane();
        pane.model().openCapture(Target::toggle);
        ASSERT_TRUE(eventually([&] { return pane.sheet() && pane.sheet()->isVisible() && pane.sheet()->isMonitoring(); }));
        testsupport::activate(*pane.sheet());

        testsupport::KeyHeldDown capsLock(XK_Caps_Lock);
        ASSERT_TRUE(capsLock.down());
        ASSERT_TRUE(eventually([&] { return testsupport::keyIsDown(XK_Caps_Lock); }));
        auto* cancel = pane.sheet()->findChild<QWidget*>("cancelButton");
        ASSERT_NE(cancel, nullptr);
        testsupport::click(*cancel);
        ASSERT_TRUE(eventually([&] { return !pane.model().captureTarget(); })) << "the sheet closed";
        EXPECT_TRUE(w.suspension.isSuspended()) << "Caps Lock, pressed in the sheet, is down";
        {
            testsupport::KeyRemapped remapped(XK_Caps_Lock, row.becomes);
            ASSERT_TRUE(remapped.remapped());
            capsLock.letGo();
            EXPECT_TRUE(eventually([&] { return !w.suspension.isSuspended(); })) << "every key of the sheet is up";
        }
        testsupport::unlockCapsLock();

        testsupport::tapKey(XK_Super_R);
        EXPECT_TRUE(eventually([&] { return w.calls.size() >= 2; }));
        EXPECT_EQ(w.calls, (Calls{"press", "release"})) << "push-to-talk acts";
    }
}

// A paste waits behind one whose target never reads it (a terminal given
// ^V), and the user opens a capture sheet before its turn: its stroke does
// not reach the sheet, which captures nothing; the paste is not delivered.
TEST(CapturedHotkeysX11, APasteWhoseTurnComesInACaptureSheetTypesNothingThere) {
    testsupport::WindowManager manager;
    ASSERT_TRUE(manager.running());
    for (Target target : {Target::toggle, Target::ptt}) {
        SCOPED_TRACE(target == Target::toggle ? "toggle" : "push-to-talk");
        HotkeysOnTheServer w(true);
        auto& pane = w.pane();
        const velto::Hotkey before = pane.model().current(target);
        testsupport::OtherApplication terminal;
        ASSERT_TRUE(terminal.focus());
        platform::desktop::QtPasteboard pasteboard;
        platform::desktop::X11KeyPoster keys;
        velto::TextInjector injector(pasteboard, keys, 150, 30, 15, {}, 1000);
        injector.startPaste("first");
        bool undelivered = false;
        injector.startPaste("second", [&] { undelivered = true; });
        int presses = 0;
        ASSERT_TRUE(eventually([&] { return (presses += terminal.presses()) > 0; })) << "the first paste's stroke";

        pane.model().openCapture(target);
        ASSERT_TRUE(eventually([&] { return pane.sheet() && pane.sheet()->isVisible() && pane.sheet()->isMonitoring(); }));
        testsupport::activate(*pane.sheet());
        ASSERT_TRUE(eventually([&] { return !injector.isBusy(); }, 5000));
        settle(300);
        EXPECT_TRUE(undelivered);
        EXPECT_EQ(terminal.presses(), 0);
        EXPECT_TRUE(pane.model().captureTarget()) << "the sheet captured a key";
        EXPECT_EQ(pane.model().current(target), before);
        pane.model().closeCapture();
    }
}
