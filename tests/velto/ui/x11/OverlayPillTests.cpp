#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include "platform/desktop/InMemoryUserDefaults.h"
#include "platform/desktop/QtTimerScheduler.h"
#include "platform/desktop/X11Compositor.h"
#include "support/x11/X11TestSupport.h"
#include "velto/core/indicators/IndicatorContext.h"
#include "velto/ui/indicators/OverlayPanel.h"
#include "velto/ui/indicators/OverlayPill.h"
#include "velto/ui/kit/QtScreens.h"

// Xlib last: its macros break Qt headers.
#include <X11/Xlib.h>

using testsupport::eventually;
using testsupport::xdotool;

namespace {

// A window of the application the user dictates into, noting where it is clicked.
class ClickTarget : public QWidget {
public:
    std::vector<QPoint> presses;

protected:
    void mousePressEvent(QMouseEvent* event) override { presses.push_back(event->globalPosition().toPoint()); }
};

bool viewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

}  // namespace

TEST(OverlayPill, FloatsOverTheFocusedWindowWhichKeepsTheFocusAndTheClicks) {
    ClickTarget window;
    window.move(100, 100);
    testsupport::focus(window);
    window.resize(500, 300);
    xdotool({"mousemove", "160", "150"});

    platform::desktop::QtTimerScheduler timers;
    velto::QtScreens screens;
    platform::desktop::InMemoryUserDefaults defaults;
    velto::IndicatorContext context{
        timers, velto::Animator(timers), velto::systemWallClock(), screens, platform::desktop::compositingManagerRunning, defaults, {}};
    EXPECT_FALSE(context.compositing()) << "Xvfb runs no compositor: fades are instant";
    velto::OverlayPill pill(context);
    pill.showRecording();

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    velto::OverlayPanel* panel = pill.panel();
    ASSERT_TRUE(eventually([&] { return viewable(display, panel->winId()); }));
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, panel->winId(), &attributes);
    EXPECT_TRUE(attributes.override_redirect) << "outside the window manager's hands";
    const QRect area = panel->geometry();
    EXPECT_EQ(area.topLeft(), QPoint(160 + 18, 150 + 14));

    Window focused = 0;
    int revert = 0;
    XGetInputFocus(display, &focused, &revert);
    EXPECT_EQ(focused, window.winId());
    EXPECT_EQ(QGuiApplication::focusWindow(), window.windowHandle());

    const QPoint centre = area.center();
    xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
    ASSERT_TRUE(eventually([&] { return !window.presses.empty(); }));
    EXPECT_EQ(window.presses.front(), centre) << "the click went through the pill";
    XGetInputFocus(display, &focused, &revert);
    EXPECT_EQ(focused, window.winId());

    pill.hide();
    EXPECT_TRUE(eventually([&] { return !viewable(display, panel->winId()); }));
    XCloseDisplay(display);
}
