#include "platform/desktop/X11Compositor.h"

#include <QGuiApplication>
#include <string>

// Xlib last: its macros break Qt headers.
#include <X11/Xlib.h>

namespace platform::desktop {

bool compositingManagerRunning() {
    // The application's own connection: the question comes at every show.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return false;
    const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    const Atom atom = XInternAtom(display, selection.c_str(), False);
    return atom != None && XGetSelectionOwner(display, atom) != None;
}

}  // namespace platform::desktop
