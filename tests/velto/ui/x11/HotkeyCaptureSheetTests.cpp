#include <gtest/gtest.h>

#include <QLineEdit>
#include <QWindow>

#include "platform/desktop/X11Display.h"
#include "platform/desktop/X11KeyPoster.h"
#include "support/velto/ApplicationKeyCodes.h"
#include "support/x11/X11TestSupport.h"
#include "velto/core/HotkeyFormatter.h"
#include "velto/core/settings/SettingsRootModel.h"
#include "velto/core/settings/history/HistoryPaneModel.h"
#include "velto/core/settings/hotkeys/HotkeysPaneModel.h"
#include "velto/ui/kit/QtScreens.h"
#include "velto/ui/settings/SettingsFixture.h"
#include "velto/ui/settings/SettingsRootView.h"
#include "velto/ui/settings/SettingsWindow.h"
#include "velto/ui/settings/history/HistoryPane.h"
#include "velto/ui/settings/hotkeys/CustomCaptureSheet.h"
#include "velto/ui/settings/hotkeys/HotkeysPane.h"

using testsupport::eventually;
using velto::SettingsPane;

TEST(HotkeyCaptureSheetX11, CapturesTheRightSuperKeyThenLetsKeysThroughAgain) {
    testsupport::SettingsFixture f;
    velto::QtScreens screens;
    f.screenSource = &screens;
    auto controller = f.controller();
    controller->show(SettingsPane::hotkeys);
    auto* window = controller->window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(eventually([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    auto* pane = qobject_cast<velto::HotkeysPane*>(window->rootView().pane());
    ASSERT_NE(pane, nullptr);

    pane->model().openCapture(velto::HotkeysPaneModel::CaptureTarget::ptt);
    auto* sheet = pane->sheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(eventually([&] { return sheet->windowHandle() && sheet->windowHandle()->isExposed(); }));
    testsupport::focus(*sheet);
    // By key code: xdotool's own look-up of the name "Super_R" can land on the left key's code.
    auto display = platform::desktop::X11Display::open();
    ASSERT_TRUE(display);
    const auto superR = display->keycodeForKeysym(0xffec);
    ASSERT_TRUE(superR);
    testsupport::xdotool({"key", QString::number(*superR)});
    ASSERT_TRUE(eventually([&] { return !pane->model().captureTarget(); }));
    EXPECT_EQ(pane->model().current(velto::HotkeysPaneModel::CaptureTarget::ptt),
              (velto::Hotkey{velto::Hotkey::Kind::modifierOnly, 54, 0, "Right Super"}));
    EXPECT_FALSE(sheet->isMonitoring());

    // The window takes typing again once the sheet is gone.
    window->rootView().model().setSelected(SettingsPane::history);
    auto* history = qobject_cast<velto::HistoryPane*>(window->rootView().pane());
    ASSERT_NE(history, nullptr);
    auto* search = history->findChild<QLineEdit*>("searchField");
    testsupport::focus(*window);
    search->setFocus();
    testsupport::xdotool({"type", "hi"});
    EXPECT_TRUE(eventually([&] { return history->model().search() == "hi"; }));
    window->close();
}

TEST(HotkeyCaptureSheetX11, CapturesEveryKeyTheApplicationNames) {
    std::vector<velto::Hotkey> captured;
    int cancels = 0;
    velto::CustomCaptureSheet sheet(
        "Push-to-talk", true, [&](const velto::Hotkey& hotkey) { captured.push_back(hotkey); }, [&] { ++cancels; });
    testsupport::focus(sheet);
    ASSERT_TRUE(sheet.isMonitoring());
    // Keys are pressed by the key poster: it gives the keys Xvfb's keyboard
    // lacks (F13 and up, keypad digits) spare key codes while the sheet is open.
    platform::desktop::X11KeyPoster keys;
    for (std::int64_t code : testsupport::applicationKeyCodes()) {
        SCOPED_TRACE(velto::HotkeyFormatter::keyName(code));
        if (code == 63 || code == 57) continue;  // fn never reaches X11; caps lock cannot be captured
        ASSERT_EQ(keys.postKeyStroke(code, 0, *keys.keyboardTarget()), platform::desktop::PostOutcome::posted);
        if (code == velto::HotkeyCapture::escapeKeyCode) {
            EXPECT_TRUE(eventually([&] { return cancels == 1; }));
            continue;
        }
        const bool modifier = velto::HotkeyCapture::isModifierKey(code);
        ASSERT_TRUE(eventually([&] { return !captured.empty() && captured.back().keycode == code; }));
        EXPECT_EQ(captured.back().kind, modifier ? velto::Hotkey::Kind::modifierOnly : velto::Hotkey::Kind::keyCombo);
        EXPECT_EQ(captured.back().modifiers, 0u);
    }
    sheet.close();
}
