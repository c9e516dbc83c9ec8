#include "platform/desktop/X11KeyPoster.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <string>

#include "platform/desktop/DesktopLog.h"
#include "platform/desktop/X11Display.h"
#include "platform/desktop/X11PostedKeys.h"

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

// The symbols the server maps to one key code, NoSymbol entries included.
std::vector<KeySym> keysymsOf(Display* d, unsigned code) {
    int perKeycode = 0;
    KeySym* syms = XGetKeyboardMapping(d, KeyCode(code), 1, &perKeycode);
    if (!syms) return {};
    std::vector<KeySym> result(syms, syms + perKeycode);
    XFree(syms);
    return result;
}

bool mapsTo(Display* d, unsigned code, KeySym keysym) {
    const auto syms = keysymsOf(d, code);
    return !syms.empty() && syms.front() == keysym;
}

}  // namespace

X11KeyPoster::X11KeyPoster() = default;

X11KeyPoster::~X11KeyPoster() {
    releaseSpares();
}

std::optional<unsigned> X11KeyPoster::spareKeycodeFor(X11Display& x, unsigned long keysym) {
    Display* d = x.get();
    // The server's map, not our copy of it: another client may have changed it.
    std::erase_if(spares_, [&](const Spare& spare) { return !mapsTo(d, spare.keycode, spare.keysym); });
    for (const Spare& spare : spares_)
        if (spare.keysym == keysym) return spare.keycode;

    int minKeycode = 0, maxKeycode = 0;
    XDisplayKeycodes(d, &minKeycode, &maxKeycode);
    int perKeycode = 0;
    KeySym* map = XGetKeyboardMapping(d, KeyCode(minKeycode), maxKeycode - minKeycode + 1, &perKeycode);
    if (!map) return std::nullopt;
    std::optional<unsigned> free;
    // From the top: the low codes are the keys keyboards have.
    for (int code = maxKeycode; code >= minKeycode && !free; --code) {
        const KeySym* syms = map + std::ptrdiff_t(code - minKeycode) * perKeycode;
        if (std::all_of(syms, syms + perKeycode, [](KeySym sym) { return sym == NoSymbol; })) free = unsigned(code);
    }
    XFree(map);
    const char* name = XKeysymToString(keysym);
    if (!free) {
        logDesktop(
            platform::log::OsLogType::error, "KeyPoster",
            std::string("No key types ") + (name ? name : "that symbol") + " and no key code is free to give it; the stroke is not posted");
        return std::nullopt;
    }
    X11Display::ErrorTrap trap(x);
    KeySym sym = keysym;
    XChangeKeyboardMapping(d, int(*free), 1, &sym, 1);
    if (!trap.sync().empty()) {
        logDesktop(platform::log::OsLogType::error, "KeyPoster",
                   std::string("The X server refused a key code for ") + (name ? name : "that symbol") + "; the stroke is not posted");
        return std::nullopt;
    }
    spares_.push_back({*free, keysym});
    return free;
}

void X11KeyPoster::releaseSpares() {
    if (spares_.empty() || !display_ || display_->isBroken()) return;
    Display* d = display_->get();
    for (const Spare& spare : spares_) {
        if (!mapsTo(d, spare.keycode, spare.keysym)) continue;
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(d, int(spare.keycode), 1, &none, 1);
    }
    spares_.clear();
    XSync(d, False);
}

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
    const auto keysym = x11keys::keysymForVirtualKey(keycode);
    if (!keysym) return false;
    auto key = x->keycodeTyping(*keysym);
    if (!key) key = spareKeycodeFor(*x, *keysym);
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

    std::vector<X11PostedKeys::Key> stroke;
    for (unsigned code : letGo) stroke.push_back({code, false});
    for (unsigned code : modifiers) stroke.push_back({code, true});
    stroke.push_back({*key, true});
    stroke.push_back({*key, false});
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) stroke.push_back({*it, false});
    for (unsigned code : letGo) stroke.push_back({code, true});

    // Our own taps must not take any of it for the user's keys.
    X11PostedKeys::Posting posting(stroke);
    for (const auto& event : stroke) XTestFakeKeyEvent(d, event.keycode, event.press, CurrentTime);
    posting.handledBy(std::uint32_t(x->serverTime()));
    return !x->isBroken();
}

}  // namespace platform::desktop
