#include "platform/desktop/X11Display.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/desktop/DesktopLog.h"

namespace platform::desktop {

struct X11Display::State {
    std::atomic<bool> broken{false};
    std::vector<int> errors;  // guarded by the registry mutex
    bool trapping = false;
};

namespace {

// Xlib's error handlers are process-wide; ours answer for our connections and
// hand every other connection's errors to the handler that was there before.
std::mutex registryMutex;
std::unordered_map<Display*, std::shared_ptr<X11Display::State>>& registry() {
    static std::unordered_map<Display*, std::shared_ptr<X11Display::State>> displays;
    return displays;
}
XErrorHandler previousHandler = nullptr;

int recordError(Display* display, XErrorEvent* event) {
    std::shared_ptr<X11Display::State> state;
    {
        std::lock_guard lock(registryMutex);
        auto it = registry().find(display);
        if (it != registry().end()) state = it->second;
        if (state) {
            if (state->trapping) {
                state->errors.push_back(event->error_code);
                return 0;
            }
        }
    }
    if (state) {
        char text[160] = {};
        XGetErrorText(display, event->error_code, text, sizeof text);
        logDesktop(platform::log::OsLogType::error, "X11",
                   "X request " + std::to_string(int(event->request_code)) + "." + std::to_string(int(event->minor_code)) +
                       " failed: " + text);
        return 0;
    }
    return previousHandler ? previousHandler(display, event) : 0;
}

void markBroken(Display*, void* userData) {
    // Returning keeps the process alive; the connection is dead from now on.
    static_cast<X11Display::State*>(userData)->broken = true;
}

void installErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] { previousHandler = XSetErrorHandler(recordError); });
}

}  // namespace

std::unique_ptr<X11Display> X11Display::open() {
    installErrorHandler();
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    return std::unique_ptr<X11Display>(new X11Display(display));
}

std::optional<X11Display::Extensions> X11Display::serverExtensions() {
    static std::mutex mutex;
    static std::string knownName;
    static std::optional<Extensions> known;
    const char* variable = std::getenv("DISPLAY");
    if (!variable || !*variable) return std::nullopt;
    const std::string name = variable;
    // Held while asking, so callers that come together share one connection.
    std::lock_guard lock(mutex);
    if (known && knownName == name) return known;
    auto display = open();
    if (!display) return std::nullopt;
    Extensions found{display->hasXTest(), display->xinput2Opcode().has_value()};
    if (display->isBroken()) return std::nullopt;
    knownName = name;
    known = found;
    return found;
}

X11Display::X11Display(Display* display) : display_(display), state_(std::make_shared<State>()) {
    {
        std::lock_guard lock(registryMutex);
        registry()[display] = state_;
    }
    XSetIOErrorExitHandler(display, markBroken, state_.get());
    refreshKeyboardMapping();
}

X11Display::~X11Display() {
    XCloseDisplay(display_);
    std::lock_guard lock(registryMutex);
    registry().erase(display_);
}

unsigned long X11Display::rootWindow() const { return DefaultRootWindow(display_); }
int X11Display::connectionNumber() const { return ConnectionNumber(display_); }
bool X11Display::isBroken() const { return state_->broken; }

std::optional<int> X11Display::xinput2Opcode() {
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(display_, "XInputExtension", &opcode, &event, &error)) return std::nullopt;
    int major = 2, minor = 2;
    if (XIQueryVersion(display_, &major, &minor) != Success || major < 2) return std::nullopt;
    return opcode;
}

bool X11Display::hasXTest() {
    int event = 0, error = 0, major = 0, minor = 0;
    return XTestQueryExtension(display_, &event, &error, &major, &minor);
}

X11Display::ErrorTrap::ErrorTrap(X11Display& display) : display_(display) {
    XSync(display_.display_, False);
    std::lock_guard lock(registryMutex);
    display_.state_->trapping = true;
    display_.state_->errors.clear();
}

X11Display::ErrorTrap::~ErrorTrap() {
    XSync(display_.display_, False);
    std::lock_guard lock(registryMutex);
    display_.state_->trapping = false;
    display_.state_->errors.clear();
}

std::vector<int> X11Display::ErrorTrap::sync() {
    XSync(display_.display_, False);
    std::lock_guard lock(registryMutex);
    return std::exchange(display_.state_->errors, {});
}

std::optional<std::int64_t> X11Display::virtualKeyForKeycode(unsigned keycode) const {
    return keycode < virtualKeys_.size() ? virtualKeys_[keycode] : std::nullopt;
}

std::optional<unsigned> X11Display::keycodeForKeysym(x11keys::KeySym keysym) const {
    KeyCode code = XKeysymToKeycode(display_, keysym);
    return code ? std::optional<unsigned>(code) : std::nullopt;
}

std::optional<unsigned> X11Display::keycodeForVirtualKey(std::int64_t keycode) const {
    auto keysym = x11keys::keysymForVirtualKey(keycode);
    return keysym ? keycodeForKeysym(*keysym) : std::nullopt;
}

std::optional<unsigned> X11Display::keycodeTyping(x11keys::KeySym keysym) const {
    if (keysym == NoSymbol) return std::nullopt;
    for (unsigned code = 0; code < unmodifiedKeysyms_.size(); ++code)
        if (unmodifiedKeysyms_[code] == keysym) return code;
    return std::nullopt;
}

void X11Display::refreshKeyboardMapping() {
    int minKeycode = 0, maxKeycode = 0;
    XDisplayKeycodes(display_, &minKeycode, &maxKeycode);
    unmodifiedKeysyms_.fill(NoSymbol);
    virtualKeys_.fill(std::nullopt);
    for (int code = minKeycode; code <= maxKeycode && code < int(virtualKeys_.size()); ++code) {
        unmodifiedKeysyms_[code] = XkbKeycodeToKeysym(display_, KeyCode(code), 0, 0);
        virtualKeys_[code] = x11keys::virtualKeyForKeysym(unmodifiedKeysyms_[code]);
    }

    // Which ModN carries Alt, Super and the locks differs between servers.
    x11keys::ModifierMasks masks;
    masks.alt = masks.super = masks.numLock = masks.scrollLock = 0;
    if (XModifierKeymap* map = XGetModifierMapping(display_)) {
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < map->max_keypermod; ++i) {
                KeyCode code = map->modifiermap[modifier * map->max_keypermod + i];
                if (!code) continue;
                KeySym sym = XkbKeycodeToKeysym(display_, code, 0, 0);
                unsigned bit = 1u << modifier;
                if ((sym == XK_Alt_L || sym == XK_Alt_R || sym == XK_Meta_L || sym == XK_Meta_R) && !masks.alt) masks.alt = bit;
                if ((sym == XK_Super_L || sym == XK_Super_R) && !masks.super) masks.super = bit;
                if (sym == XK_Num_Lock) masks.numLock = bit;
                if (sym == XK_Scroll_Lock) masks.scrollLock = bit;
            }
        }
        XFreeModifiermap(map);
    }
    if (!masks.alt) masks.alt = Mod1Mask;
    if (!masks.super) masks.super = Mod4Mask;
    if (!masks.numLock) masks.numLock = Mod2Mask;
    masks.capsLock = LockMask;
    masks_ = masks;
}

std::array<bool, 256> X11Display::keysDown() {
    char keys[32] = {};
    XQueryKeymap(display_, keys);
    std::array<bool, 256> down{};
    for (int code = 0; code < 256; ++code) down[code] = keys[code / 8] & (1 << (code % 8));
    return down;
}

bool X11Display::selectRawKeyEvents(bool on) {
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (on) {
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
    }
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    ErrorTrap trap(*this);
    XISelectEvents(display_, rootWindow(), &mask, 1);
    return trap.sync().empty();
}

std::optional<X11Display::RawKey> X11Display::rawKeyEvent(XEvent& event, int opcode) {
    if (event.type != GenericEvent || event.xcookie.extension != opcode) return std::nullopt;
    if (!XGetEventData(display_, &event.xcookie)) return std::nullopt;
    std::optional<RawKey> key;
    if (event.xcookie.evtype == XI_RawKeyPress || event.xcookie.evtype == XI_RawKeyRelease) {
        const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
        key = RawKey{raw->sourceid, unsigned(raw->detail), raw->evtype == XI_RawKeyPress, (raw->flags & XIKeyRepeat) != 0,
                     std::uint32_t(raw->time)};
    }
    XFreeEventData(display_, &event.xcookie);
    return key;
}

std::optional<std::vector<int>> X11Display::xtestKeyboards() {
    // A server keeps its XTest devices while it runs: each is asked once.
    static std::mutex mutex;
    static std::unordered_map<std::string, std::optional<std::vector<int>>> known;
    const std::string server = DisplayString(display_);
    std::lock_guard lock(mutex);
    if (auto found = known.find(server); found != known.end()) return found->second;

    std::optional<std::vector<int>> keyboards;
    // Only if the server made the atom: a server without it marks no device.
    const Atom xtest = XInternAtom(display_, "XTEST Device", True);
    int count = 0;
    XIDeviceInfo* devices = xtest == None ? nullptr : XIQueryDevice(display_, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
        if (devices[i].use != XISlaveKeyboard) continue;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, left = 0;
        unsigned char* value = nullptr;
        if (XIGetProperty(display_, devices[i].deviceid, xtest, 0, 1, False, AnyPropertyType, &type, &format, &items, &left, &value) ==
                Success &&
            type != None && items > 0 && value && value[0]) {
            if (!keyboards) keyboards.emplace();
            keyboards->push_back(devices[i].deviceid);
        }
        if (value) XFree(value);
    }
    if (devices) XIFreeDeviceInfo(devices);
    if (isBroken()) return std::nullopt;
    if (!keyboards)
        logDesktop(platform::log::OsLogType::info, "X11",
                   "No keyboard of the X server is marked as XTest's; the keys Ravik posts are told from the user's by their order alone");
    known[server] = keyboards;
    return keyboards;
}

unsigned long X11Display::serverTime() {
    if (isBroken()) return CurrentTime;
    if (!clockWindow_) {
        clockWindow_ = XCreateSimpleWindow(display_, rootWindow(), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display_, clockWindow_, PropertyChangeMask);
        clockProperty_ = XInternAtom(display_, "VELTO_CLOCK", False);
    }
    // Appending nothing to a property still brings a PropertyNotify stamped with the time.
    static const unsigned char nothing = 0;
    XChangeProperty(display_, clockWindow_, clockProperty_, XA_STRING, 8, PropModeAppend, &nothing, 0);
    XSync(display_, False);
    const auto isTheChange = [](Display*, XEvent* event, XPointer window) {
        return Bool(event->type == PropertyNotify && event->xproperty.window == *reinterpret_cast<Window*>(window));
    };
    XEvent event;
    if (!XCheckIfEvent(display_, &event, isTheChange, reinterpret_cast<XPointer>(&clockWindow_))) return CurrentTime;
    return event.xproperty.time;
}

}  // namespace platform::desktop
