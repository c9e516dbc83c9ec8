#include "platform/desktop/X11Compositor.h"

#include <QGuiApplication>
#include <string>

// Xlib last: its macros break Qt headers.
#include <X11/Xlib.h>

namespace platform::desktop {

namespace {

// The application's own connection, shared with Qt; none off X.
Display* applicationDisplay() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

}  // namespace

bool compositingManagerRunning() {
    // The application's own connection: the question comes at every show.
    Display* display = applicationDisplay();
    if (!display) return false;
    const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    const Atom atom = XInternAtom(display, selection.c_str(), False);
    return atom != None && XGetSelectionOwner(display, atom) != None;
}

void flushToCompositor() {
    // Xlib and Qt share one connection: this empties Qt's queue too.
    if (Display* display = applicationDisplay()) XFlush(display);
}

}  // namespace platform::desktop
