#pragma once

// Xlib's display, declared as Xlib does, so that no Xlib header (whose macros
// break Qt's) is needed here.
struct _XDisplay;

namespace platform::desktop {

// The application's own X connection, shared with Qt; none off X. Main thread only.
_XDisplay* applicationDisplay();

// Whether the application's own connection made the window (every window
// Qt shows is); false off X. Main thread only.
bool isApplicationWindow(unsigned long window);

}  // namespace platform::desktop
