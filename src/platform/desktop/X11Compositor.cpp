#include "platform/desktop/X11Compositor.h"

#include <string>

#include "platform/desktop/X11ApplicationDisplay.h"

// Xlib last: its macros break Qt headers.
#include <X11/Xlib.h>

namespace platform::desktop {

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
