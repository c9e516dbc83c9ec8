#include "platform/desktop/X11InputFocus.h"

// Qt before Xlib: Xlib defines macros (Bool, Status) that break Qt headers.
#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <X11/Xlib.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "platform/desktop/X11Display.h"

namespace platform::desktop {

namespace {

// Windows whose predecessor is kept; more than a desktop's worth.
constexpr std::size_t followedWindows = 64;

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

// Follows where the server's input focus goes, on a connection of its own
// that nothing else reads, so every change is seen as it comes: each
// top-level window (a window manager's frame, or a window with none) tells
// when the focus comes into it, whoever moved it (the window manager, the
// application itself, a click).
class FocusHistory : public QObject {
public:
    explicit FocusHistory(std::unique_ptr<X11Display> display)
        : QObject(qGuiApp), display_(std::move(display)), notifier_(display_->connectionNumber(), QSocketNotifier::Read) {
        Display* x = display_->get();
        const Window root = display_->rootWindow();
        XSelectInput(x, root, SubstructureNotifyMask);
        Window parent = None, unused = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(x, root, &unused, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i) watch(children[i]);
            if (children) XFree(children);
        }
        look();
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { drain(); });
    }

    std::optional<unsigned long> before(unsigned long window) {
        if (display_->isBroken()) return std::nullopt;
        // What the server did until now, a click's activation among it.
        XSync(display_->get(), False);
        drain();
        look();
        const auto found = std::ranges::find(before_, window, &std::pair<unsigned long, unsigned long>::first);
        if (found == before_.end() || display_->isBroken()) return std::nullopt;
        return found->second;
    }

private:
    void watch(Window window) {
        X11Display::ErrorTrap trap(*display_);  // it may be gone already
        XSelectInput(display_->get(), window, FocusChangeMask);
    }

    void drain() {
        Display* x = display_->get();
        bool moved = false;
        XEvent event;
        while (!display_->isBroken() && XPending(x) > 0) {
            XNextEvent(x, &event);
            if (event.type == CreateNotify && event.xcreatewindow.parent == display_->rootWindow()) watch(event.xcreatewindow.window);
            if (event.type == ReparentNotify && event.xreparent.parent == display_->rootWindow()) watch(event.xreparent.window);
            // The window that loses it tells too: one just made may take it before it is watched.
            moved = moved || event.type == FocusIn || event.type == FocusOut || event.type == MapNotify;
        }
        if (display_->isBroken()) notifier_.setEnabled(false);
        if (moved) look();
    }

    // A focus that goes to no window the user works in (none, the pointer's
    // root, a window manager's own window holding it between two windows)
    // leaves the last window that had it as the one before the next.
    void look() {
        Window now = None;
        int revertTo = RevertToNone;
        XGetInputFocus(display_->get(), &now, &revertTo);
        if (display_->isBroken() || now == None || now == PointerRoot || now == focused_) return;
        XWindowAttributes attributes{};
        {
            X11Display::ErrorTrap trap(*display_);  // it may be gone already
            if (!XGetWindowAttributes(display_->get(), now, &attributes) || attributes.override_redirect) return;
        }
        std::erase_if(before_, [now](const auto& entry) { return entry.first == now; });
        if (before_.size() == followedWindows) before_.erase(before_.begin());
        before_.emplace_back(now, focused_);
        focused_ = now;
    }

    std::unique_ptr<X11Display> display_;
    QSocketNotifier notifier_;
    unsigned long focused_ = None;  // the last window that had the focus
    // (a window, the one that had the focus before it last took it), oldest first.
    std::vector<std::pair<unsigned long, unsigned long>> before_;
};

QPointer<FocusHistory>& focusHistory() {
    static QPointer<FocusHistory> followed;
    return followed;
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

bool X11InputFocus::giveTo(const Owner& owner) {
    X11Display* display = connection();
    if (!display) return false;
    X11Display::ErrorTrap trap(*display);
    if (owner.window != PointerRoot) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display->get(), owner.window, &attributes) || attributes.map_state != IsViewable) return false;
    }
    XSetInputFocus(display->get(), owner.window, owner.revertTo, CurrentTime);
    return trap.sync().empty();
}

void X11InputFocus::followFocus() {
    if (focusHistory() || !qGuiApp || QGuiApplication::platformName() != "xcb") return;
    if (auto display = X11Display::open()) focusHistory() = new FocusHistory(std::move(display));
}

std::optional<unsigned long> X11InputFocus::focusBefore(unsigned long window) {
    return focusHistory() ? focusHistory()->before(window) : std::nullopt;
}

}  // namespace platform::desktop
