#include "platform/desktop/X11ApplicationDisplay.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

// Xlib last: its macros break Qt headers.
#include <X11/Xlib.h>

namespace platform::desktop {

namespace {

QNativeInterface::QX11Application* x11Application() {
    return qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}

}  // namespace

Display* applicationDisplay() {
    auto* x11 = x11Application();
    return x11 ? x11->display() : nullptr;
}

bool isApplicationWindow(unsigned long window) {
    auto* x11 = x11Application();
    if (!x11 || !x11->connection() || window == 0) return false;
    // The server hands each connection a range of ids: the bits above the
    // mask name the connection.
    const xcb_setup_t* setup = xcb_get_setup(x11->connection());
    return (window & ~setup->resource_id_mask) == (setup->resource_id_base & ~setup->resource_id_mask);
}

}  // namespace platform::desktop
