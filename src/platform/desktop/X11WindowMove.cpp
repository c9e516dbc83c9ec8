#include "platform/desktop/X11WindowMove.h"

#include <QWindow>

#include "platform/desktop/X11ApplicationDisplay.h"

// Xlib last: its macros break Qt headers.
#include <X11/Xlib.h>

namespace platform::desktop {

void cancelWindowManagerMove(const QWindow& window) {
    Display* display = applicationDisplay();
    if (!display) return;
    constexpr long cancel = 11;          // _NET_WM_MOVERESIZE_CANCEL
    constexpr long fromApplication = 1;  // the source indication of a normal application
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window.winId());
    event.xclient.message_type = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
    event.xclient.format = 32;
    event.xclient.data.l[2] = cancel;
    event.xclient.data.l[3] = Button1;
    event.xclient.data.l[4] = fromApplication;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

}  // namespace platform::desktop
