#include "platform/desktop/X11KeyPoster.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>

#include "platform/desktop/DesktopLog.h"
#include "platform/desktop/X11Display.h"

namespace platform::desktop {

namespace {

bool isModifierSymbol(KeySym sym) {
    switch (sym) {
    case XK_Shift_L: case XK_Shift_R: case XK_Control_L: case XK_Control_R:
    case XK_Alt_L: case XK_Alt_R: case XK_Meta_L: case XK_Meta_R:
    case XK_Super_L: case XK_Super_R: case XK_Hyper_L: case XK_Hyper_R:
    case XK_ISO_Level3_Shift:
        return true;
    default:
        return false;
    }
}

}  // namespace

X11KeyPoster::X11KeyPoster() = default;
X11KeyPoster::~X11KeyPoster() = default;

X11Display* X11KeyPoster::display() {
    if (display_ && display_->isBroken()) display_.reset();
    if (!display_) {
        display_ = X11Display::open();
        if (display_ && !display_->hasXTest()) {
            logDesktop(platform::log::OsLogType::error, "KeyPoster", "The X server has no XTest extension; no key strokes can be posted");
            display_.reset();
        }
    }
    return display_.get();
}

bool X11KeyPoster::postKeyStroke(std::int64_t keycode, std::uint64_t flags) {
    X11Display* x = display();
    if (!x) return false;
    x->refreshKeyboardMapping();
    auto key = x->keycodeForVirtualKey(keycode);
    if (!key) return false;
    std::vector<unsigned> modifiers;
    for (auto sym : x11keys::keysymsForPostedFlags(flags)) {
        auto code = x->keycodeForKeysym(sym);
        if (!code) return false;
        if (std::find(modifiers.begin(), modifiers.end(), *code) == modifiers.end()) modifiers.push_back(*code);
    }

    Display* d = x->get();
    auto down = x->keysDown();
    std::vector<unsigned> letGo;
    for (unsigned code = 0; code < down.size(); ++code) {
        if (!down[code] || std::find(modifiers.begin(), modifiers.end(), code) != modifiers.end()) continue;
        if (isModifierSymbol(XkbKeycodeToKeysym(d, KeyCode(code), 0, 0))) letGo.push_back(code);
    }

    // A wanted modifier the user already holds stays as it is.
    std::erase_if(modifiers, [&](unsigned code) { return code < down.size() && down[code]; });

    for (unsigned code : letGo) XTestFakeKeyEvent(d, code, False, CurrentTime);
    for (unsigned code : modifiers) XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, *key, True, CurrentTime);
    XTestFakeKeyEvent(d, *key, False, CurrentTime);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) XTestFakeKeyEvent(d, *it, False, CurrentTime);
    for (unsigned code : letGo) XTestFakeKeyEvent(d, code, True, CurrentTime);
    XSync(d, False);
    return !x->isBroken();
}

}  // namespace platform::desktop
