#include "platform/desktop/X11KeyboardHold.h"

#include <xcb/xproto.h>

#include <QByteArray>
#include <QEventLoop>
#include <array>

#include "platform/desktop/X11ApplicationDisplay.h"

// Xlib last: its macros break Qt headers.
#include <X11/Xlib.h>

namespace platform::desktop {

namespace {

// Often enough that a key going up unseen hands the keyboard on at once to a person.
constexpr std::chrono::milliseconds checkInterval{50};

}  // namespace

X11KeyboardHold::X11KeyboardHold(QObject* parent) : QObject(parent) {
    check_.setInterval(checkInterval);
    connect(&check_, &QTimer::timeout, this, &X11KeyboardHold::letGoOnceKeysAreUp);
}

X11KeyboardHold::~X11KeyboardHold() {
    letGo();
}

void X11KeyboardHold::holdWhileKeysDown() {
    if (display_) return;
    Display* display = applicationDisplay();
    if (!display || !keyDown(display)) return;
    // On the application's own connection: it follows whatever Qt asked of
    // the server before (a popup letting its own grab go), and Qt drops what
    // the grab reports on the root window.
    root_ = DefaultRootWindow(display);
    // Another client may hold it (a window manager's switcher): it keeps the keys.
    if (XGrabKeyboard(display, root_, False, GrabModeAsync, GrabModeAsync, CurrentTime) != GrabSuccess) return;
    display_ = display;
    held_.start();
    check_.start();
}

void X11KeyboardHold::waitWhileKeysDown() {
    holdWhileKeysDown();
    if (!display_) return;
    QEventLoop loop;
    waiting_ = &loop;
    loop.exec();
    waiting_ = nullptr;
}

bool X11KeyboardHold::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!display_ || eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const auto type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    if (reinterpret_cast<const xcb_key_press_event_t*>(event)->event != root_) return false;
    if (type == XCB_KEY_RELEASE) letGoOnceKeysAreUp();
    return true;  // held: it reaches no window
}

bool X11KeyboardHold::keyDown(_XDisplay* display) {
    std::array<char, 32> keys{};
    XQueryKeymap(display, keys.data());
    // Modifiers neither repeat nor type: one held (the dictation key, say) keeps nothing.
    if (XModifierKeymap* modifiers = XGetModifierMapping(display)) {
        for (int i = 0; i < 8 * modifiers->max_keypermod; ++i)
            if (const KeyCode code = modifiers->modifiermap[i]) keys[code / 8] &= char(~(1 << (code % 8)));
        XFreeModifiermap(modifiers);
    }
    for (char byte : keys)
        if (byte) return true;
    return false;
}

void X11KeyboardHold::letGoOnceKeysAreUp() {
    if (!display_) return;
    if (keyDown(display_) && held_.elapsed() < longest.count()) return;
    letGo();
}

void X11KeyboardHold::letGo() {
    check_.stop();
    if (!display_) return;
    XUngrabKeyboard(display_, CurrentTime);
    XFlush(display_);
    display_ = nullptr;
    if (waiting_) waiting_->quit();
}

}  // namespace platform::desktop
