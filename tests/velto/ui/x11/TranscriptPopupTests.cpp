#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QWidget>
#include <optional>

#include "platform/desktop/QtTimerScheduler.h"
#include "support/desktop/FakePasteboard.h"
#include "support/x11/X11TestSupport.h"
#include "velto/core/kit/Animator.h"
#include "velto/ui/TranscriptPopup.h"
#include "velto/ui/TranscriptView.h"
#include "velto/ui/kit/TextView.h"
#include "velto/ui/kit/QtScreens.h"

// Xlib last: its macros break Qt headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using testsupport::eventually;

namespace {

// The window's opacity as a compositor reads it from the server (0 ... 0xFFFFFFFF).
std::optional<unsigned long> serverOpacity(Display* display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const Atom opacity = XInternAtom(display, "_NET_WM_WINDOW_OPACITY", False);
    if (XGetWindowProperty(display, window, opacity, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining, &data) != Success)
        return std::nullopt;
    std::optional<unsigned long> value;
    // Xlib hands 32-bit items over as longs, sign extended.
    if (data && count == 1 && format == 32) value = *reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFul;
    if (data) XFree(data);
    return value;
}

}  // namespace

// The fade's frames go out while the card stands still, and the server
// must see each show end fully opaque, the second as the first; the card
// keeps the size it was fitted to.
TEST(TranscriptPopup, EveryShowFadesTheServersOpacityToOpaque) {
    platform::desktop::QtTimerScheduler timers;
    testsupport::FakePasteboard pasteboard;
    velto::QtScreens screens;
    velto::TranscriptPopup popup(pasteboard, velto::Animator(timers), screens, [] { return true; });
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    constexpr unsigned long opaque = 0xFFFFFFFFul;
    for (int show = 1; show <= 2; ++show) {
        SCOPED_TRACE("show " + std::to_string(show));
        popup.show("Send the numbers to Dana.");  // one line in the card, more in a narrower view
        ASSERT_TRUE(eventually([&] { return !popup.isFading(); }));
        const velto::kit::TextView& transcript = popup.hostingView()->transcript();
        EXPECT_EQ(transcript.height(), transcript.heightForWidth(transcript.width())) << "the card as fitted, with the line it needs";
        const Window window = popup.panel()->winId();
        EXPECT_TRUE(eventually([&] { return serverOpacity(display, window) == opaque; }))
            << "the server holds " << serverOpacity(display, window).value_or(0) << " of " << opaque;
        popup.hide();
        ASSERT_TRUE(eventually([&] { return !popup.panel()->isVisible(); }));
    }
    XCloseDisplay(display);
}

// A 200 KB transcript: the card reaches down to the bottom of the screen at
// most, its Copy button on screen, and the keys work as with a short one,
// the pointer's click in the text taking its focus first.
TEST(TranscriptPopup, ALongTranscriptKeepsTheCardOnTheScreenReturnCopiesAndEscapeDismisses) {
    platform::desktop::QtTimerScheduler timers;
    testsupport::FakePasteboard pasteboard;
    velto::QtScreens screens;
    std::string text;
    while (text.size() < 200'000) text += "so the quarterly numbers look better than we expected. ";
    for (const char* key : {"Return", "Escape"}) {
        SCOPED_TRACE(key);
        // A popup each: without a window manager a window shown again does not get the focus back.
        velto::TranscriptPopup popup(pasteboard, velto::Animator(timers), screens, [] { return true; });
        pasteboard.copyFromElsewhere("earlier");
        popup.show(text);
        ASSERT_TRUE(eventually([&] { return !popup.isFading() && popup.panel()->isActiveWindow(); }));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_TRUE(screen.contains(popup.panel()->frameGeometry())) << "the card on the screen";
        auto* copy = popup.hostingView()->findChild<QWidget*>("copyButton");
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(screen.contains(QRect(copy->mapToGlobal(QPoint(0, 0)), copy->size())));
        EXPECT_TRUE(popup.hostingView()->transcript().scrolls());

        const QPoint inText = popup.hostingView()->transcript().mapToGlobal(QPoint(40, 10));
        testsupport::xdotool({"mousemove", QString::number(inText.x()), QString::number(inText.y()), "click", "1"});
        ASSERT_TRUE(eventually([&] { return popup.hostingView()->transcript().hasFocus(); }));
        testsupport::xdotool({"key", key});
        ASSERT_TRUE(eventually([&] { return !popup.panel()->isVisible(); }));
        EXPECT_EQ(pasteboard.data(0, testsupport::FakePasteboard::stringType), std::string(key) == "Return" ? text : "earlier");
    }

    // A short transcript after it gets a small card back, fitted to its line.
    velto::TranscriptPopup popup(pasteboard, velto::Animator(timers), screens, [] { return true; });
    for (const std::string& shown : {text, std::string("Send the numbers to Dana.")}) {
        popup.show(shown);
        ASSERT_TRUE(eventually([&] { return !popup.isFading() && popup.panel()->isVisible(); }));
    }
    const velto::kit::TextView& transcript = popup.hostingView()->transcript();
    EXPECT_FALSE(transcript.scrolls());
    EXPECT_FALSE(transcript.verticalScrollBar()->isVisible()) << "the view itself finds the line fits";
    EXPECT_EQ(transcript.height(), transcript.heightForWidth(transcript.width()));
}
