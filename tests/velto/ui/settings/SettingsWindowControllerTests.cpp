#include <gtest/gtest.h>

#include <QPointer>

#include "SettingsFixture.h"
#include "support/velto/PermissionReadings.h"
#include "velto/core/ActionHotkeyMonitor.h"
#include "velto/core/Hotkey.h"
#include "velto/core/settings/SettingsRootModel.h"
#include "velto/ui/settings/SettingsRootView.h"
#include "velto/ui/settings/SettingsWindow.h"

using velto::AppActivation;
using velto::SettingsPane;
using velto::SettingsWindowController;

namespace {

SettingsPane selectedPane(const SettingsWindowController& controller) {
    return controller.window()->rootView().model().selected();
}

}  // namespace

TEST(SettingsWindowController, ShowBuildsTheCentredWindowAndHoldsPolling) {
    testsupport::SettingsFixture f;
    auto controller = f.controller();
    EXPECT_EQ(controller->window(), nullptr);
    EXPECT_FALSE(f.permissions.isPolling());

    controller->show(SettingsPane::vocabulary);
    auto* window = controller->window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Ravik Settings");
    EXPECT_TRUE(window->isWindow());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(1080, 720));
    EXPECT_EQ(window->minimumSize(), QSize(980, 620));
    // Centred in the main screen's visible area (1440 x 875 below a 25-point panel).
    EXPECT_EQ(window->geometry().topLeft(), QPoint(180, 102)) << "77.5 points above and below, rounded from the bottom";
    EXPECT_EQ(selectedPane(*controller), SettingsPane::vocabulary);
    EXPECT_EQ(f.activation.policy(), AppActivation::Policy::regular);
    EXPECT_EQ(f.activation.activationCount(), 1);
    EXPECT_TRUE(f.permissions.isPolling());

    // The user may make it smaller, down to the minimum; its content never resizes it.
    window->resize(900, 500);
    EXPECT_EQ(window->size(), QSize(980, 620));
    window->resize(1300, 800);
    window->rootView().model().setSelected(SettingsPane::settings);
    EXPECT_EQ(window->size(), QSize(1300, 800));
}

TEST(SettingsWindowController, ASecondShowKeepsTheOpenWindowAndItsPane) {
    testsupport::SettingsFixture f;
    auto controller = f.controller();
    controller->show(SettingsPane::history);
    auto* window = controller->window();
    window->rootView().model().setSelected(SettingsPane::hotkeys);
    window->showMinimized();

    controller->show(SettingsPane::engines);
    EXPECT_EQ(controller->window(), window);
    EXPECT_EQ(selectedPane(*controller), SettingsPane::hotkeys);
    EXPECT_FALSE(window->isMinimized());
    EXPECT_EQ(f.activation.activationCount(), 2);
    EXPECT_EQ(f.permissions.pollingHoldCount(), 1);
}

TEST(SettingsWindowController, CloseReleasesPollingAndReturnsToAccessory) {
    testsupport::SettingsFixture f;
    auto controller = f.controller();
    controller->show(SettingsPane::history);
    QPointer<QWidget> first = controller->window();
    first->close();
    EXPECT_EQ(controller->window(), nullptr);
    EXPECT_FALSE(f.permissions.isPolling());
    EXPECT_EQ(f.timers.pendingCount(), 0u);
    EXPECT_EQ(f.activation.policy(), AppActivation::Policy::accessory);
    testsupport::deletePendingWidgets();
    EXPECT_FALSE(first);

    // A new window, fresh, at the pane asked for.
    controller->show(SettingsPane::shortcuts);
    ASSERT_NE(controller->window(), nullptr);
    EXPECT_EQ(selectedPane(*controller), SettingsPane::shortcuts);
    EXPECT_EQ(f.activation.policy(), AppActivation::Policy::regular);
    EXPECT_TRUE(f.permissions.isPolling());
}

TEST(SettingsWindowController, CloseLeavesOtherWindowsTheirPollingAndPolicy) {
    testsupport::SettingsFixture f;
    auto controller = f.controller();
    auto onboardingHold = f.permissions.holdPolling();  // the onboarding window polls too
    QWidget onboarding;
    onboarding.show();

    controller->show(SettingsPane::history);
    controller->window()->close();
    EXPECT_EQ(f.activation.policy(), AppActivation::Policy::regular) << "another window still shows";
    EXPECT_TRUE(f.permissions.isPolling()) << "the onboarding's grants stay fresh";
    f.probes.accessibility = true;
    f.timers.advance(std::chrono::milliseconds(1500));
    testsupport::awaitPermissionReadings(f.permissions);
    EXPECT_TRUE(f.permissions.accessibilityGranted());
}

TEST(SettingsWindowController, ClosesThatAreNotTheOpenWindowsChangeNothing) {
    testsupport::SettingsFixture f;
    auto controller = f.controller();
    QWidget stranger;
    controller->windowWillClose(stranger);
    EXPECT_EQ(f.activation.policy(), AppActivation::Policy::accessory);

    controller->show(SettingsPane::history);
    controller->windowWillClose(stranger);
    EXPECT_NE(controller->window(), nullptr);
    EXPECT_TRUE(f.permissions.isPolling());
    EXPECT_EQ(f.activation.policy(), AppActivation::Policy::regular);

    QPointer<QWidget> window = controller->window();
    window->close();
    controller->windowWillClose(*window);  // a late second notice
    EXPECT_EQ(f.permissions.pollingHoldCount(), 0);
}

TEST(SettingsWindowController, PaneCallbacksReadTheControllersCurrentOnes) {
    testsupport::SettingsFixture f;
    auto controller = f.controller();
    std::vector<std::string> calls;
    controller->onHotkeyChange = [&](const velto::Hotkey& hotkey) { calls.push_back("old " + hotkey.displayName); };
    controller->show(SettingsPane::hotkeys);
    velto::SettingsPaneContext context = controller->window()->rootView().context();  // as a pane copies it

    controller->onHotkeyChange = [&](const velto::Hotkey& hotkey) { calls.push_back("hotkey " + hotkey.displayName); };
    controller->onActionHotkeyChange = [&](velto::ActionKind kind, const velto::Hotkey& hotkey) {
        calls.push_back("action " + std::to_string(int(kind)) + " " + hotkey.displayName);
    };
    controller->onOverlayVariantChange = [&](velto::OverlayVariant variant) {
        calls.push_back("variant " + std::string(rawValue(variant)));
    };
    controller->onOpenOnboarding = [&] { calls.push_back("onboarding"); };
    controller->onHotkeyCapture = [&](bool capturing) { calls.push_back(capturing ? "capturing" : "captured"); };
    const velto::Hotkey hotkey{velto::Hotkey::Kind::keyCombo, 49, 0x100000, "\u2318 Space"};
    context.onHotkeyChange(hotkey);
    context.onActionHotkeyChange(velto::ActionKind::repaste, hotkey);
    context.onOverlayVariantChange(velto::OverlayVariant::orb);
    context.onOpenOnboarding();
    context.onHotkeyCapture(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"hotkey \u2318 Space", "action 2 \u2318 Space", "variant orb", "onboarding", "capturing"}));

    controller.reset();
    context.onHotkeyChange(hotkey);
    context.onActionHotkeyChange(velto::ActionKind::toggle, hotkey);
    context.onOverlayVariantChange(velto::OverlayVariant::pill);
    context.onOpenOnboarding();
    context.onHotkeyCapture(false);
    EXPECT_EQ(calls.size(), 5u) << "nothing reaches a released controller";
    EXPECT_FALSE(f.permissions.isPolling());
}
