#include <gtest/gtest.h>

#include <QSystemTrayIcon>

#include "platform/desktop/X11Compositor.h"
#include "support/x11/X11TestSupport.h"
#include "velto/ui/kit/QtScreens.h"
#include "velto/ui/menubar/MenuBarFixture.h"
#include "velto/ui/menubar/MenuBarPopover.h"
#include "velto/ui/menubar/MenuBarPopoverView.h"
#include "velto/ui/menubar/MenuRowButton.h"
#include "velto/ui/menubar/TrayStatusItem.h"

// Xlib last: its macros break Qt headers.
#include <X11/Xlib.h>

using testsupport::eventually;
using Phase = velto::MenuBarViewState::Phase;

namespace {

bool viewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

}  // namespace

TEST(MenuBarX11, WithoutATrayNothingShowsAndLevelsAreKept) {
    auto statusItem = velto::TrayStatusItem::makeIfAvailable(velto::TrayStatusItem::desktopWindowTextColor());
    EXPECT_EQ(statusItem == nullptr, !QSystemTrayIcon::isSystemTrayAvailable());
    if (statusItem) GTEST_SKIP() << "this display has a system tray";

    testsupport::MenuBarFixture f;
    velto::QtScreens screens;
    f.screenSource = &screens;
    auto controller = f.controllerWith(nullptr);
    for (const Phase& phase : {Phase::recording(), Phase::preparing(), Phase::error("x")}) {
        f.state.setPhase(phase);
        controller->updateButton(phase);
    }
    controller->setRecordingTintLevel(0.6f);
    EXPECT_EQ(controller->currentAudioLevel(), 0.6f);
    controller->buttonClicked(velto::StatusItemClick::primary, false);
    testsupport::settle(100);
    EXPECT_FALSE(controller->popover().isVisible());
    EXPECT_EQ(f.timers.pendingCount(), 0u);
}

TEST(MenuBarX11, PopoverClosesOnAClickOutsideAndTakesClicksInside) {
    testsupport::MenuBarFixture f;
    velto::QtScreens screens;
    f.screenSource = &screens;
    f.compositing = platform::desktop::compositingManagerRunning;
    auto controller = f.controllerWith(nullptr);
    auto& popover = controller->popover();
    testsupport::xdotool({"mousemove", "200", "300"});
    popover.open(std::nullopt);

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(eventually([&] { return viewable(display, popover.winId()); }));
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, popover.winId(), &attributes);
    EXPECT_TRUE(attributes.override_redirect) << "a popup, outside the window manager's hands";
    const QRect area = popover.geometry();
    EXPECT_EQ(area.width(), 320);
    EXPECT_EQ(area.right() + 1, 1280 - 8) << "in the top-right corner of the screen";
    EXPECT_EQ(area.top(), 8);
    EXPECT_FALSE(popover.mask().isEmpty()) << "Xvfb runs no compositor: the corners are cut out";

    testsupport::xdotool({"mousemove", "100", "400", "click", "1"});
    EXPECT_TRUE(eventually([&] { return !viewable(display, popover.winId()); }));
    EXPECT_FALSE(popover.isShown());

    // Clicks inside reach its rows.
    int settingsOpened = 0;
    controller->openSettings = [&] { ++settingsOpened; };
    popover.open(std::nullopt);
    ASSERT_TRUE(eventually([&] { return viewable(display, popover.winId()); }));
    auto& row = popover.view().row(velto::MenuBarPopoverAction::openSettings);
    const QPoint at = row.mapToGlobal(row.rect().center());
    testsupport::xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    EXPECT_TRUE(eventually([&] { return settingsOpened == 1; }));
    EXPECT_TRUE(eventually([&] { return !viewable(display, popover.winId()); }));
    XCloseDisplay(display);
}
