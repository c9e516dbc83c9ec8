#include "platform/desktop/X11InputFocus.h"

#include <QGuiApplication>
#include <QPointer>

#include <X11/Xlib.h>

#include <memory>

#include "platform/desktop/X11Display.h"

namespace platform::desktop {

namespace {

// The connection goes with the application, before its X server may.
class Connection : public QObject {
public:
    using QObject::QObject;
    std::unique_ptr<X11Display> display;
};

X11Display* connection() {
    static QPointer<Connection> connection;
    if (!qGuiApp || QGuiApplication::platformName() != "xcb") return nullptr;
    if (!connection) connection = new Connection(qGuiApp);
    auto& display = connection->display;
    if (display && display->isBroken()) display.reset();
    if (!display) display = X11Display::open();
    return display.get();
}

}  // namespace

std::optional<X11InputFocus::Owner> X11InputFocus::current() {
    X11Display* display = connection();
    if (!display) return std::nullopt;
    Window window = None;
    int revertTo = RevertToNone;
    XGetInputFocus(display->get(), &window, &revertTo);
    if (window == None || display->isBroken()) return std::nullopt;
    return Owner{window, revertTo};
}

void X11InputFocus::giveTo(const Owner& owner) {
    X11Display* display = connection();
    if (!display) return;
    X11Display::ErrorTrap trap(*display);
    if (owner.window != PointerRoot) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display->get(), owner.window, &attributes) || attributes.map_state != IsViewable) return;
    }
    XSetInputFocus(display->get(), owner.window, owner.revertTo, CurrentTime);
    trap.sync();
}

}  // namespace platform::desktop
