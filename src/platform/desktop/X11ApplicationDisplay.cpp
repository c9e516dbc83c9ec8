#include "platform/desktop/X11ApplicationDisplay.h"

#include <QGuiApplication>

// Xlib last: its macros break Qt headers.
#include <X11/Xlib.h>

namespace platform::desktop {

Display* applicationDisplay() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

}  // namespace platform::desktop
