#include "platform/desktop/X11KeyPoster.h"

#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/desktop/DesktopLog.h"
#include "platform/desktop/X11ApplicationDisplay.h"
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

X11KeyPoster::X11KeyPoster(std::function<void()> keysRead) : keysRead_(std::move(keysRead)) {}

X11KeyPoster::~X11KeyPoster() {
    if (watch_) settleWatched();
    watch_.reset();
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
    if (display_ && display_->isBroken()) {
        watch_.reset();
        display_.reset();
    }
    if (!display_) {
        opcode_ = 0;
        display_ = X11Display::open();
        if (display_ && !display_->hasXTest()) {
            logDesktop(platform::log::OsLogType::error, "KeyPoster", "The X server has no XTest extension; no key strokes can be posted");
            display_.reset();
        }
    }
    return display_.get();
}

std::optional<KeyTarget> X11KeyPoster::keyboardTarget() {
    X11Display* x = display();
    return x ? targetNow(*x) : std::nullopt;
}

std::optional<KeyTarget> X11KeyPoster::targetNow(X11Display& x) {
    if (x.isBroken()) return std::nullopt;
    Display* d = x.get();
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    Window window = focus;
    if (focus == PointerRoot || focus == x.rootWindow()) {
        // The keys go to the window under the pointer.
        Window root = None, child = None;
        int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
        unsigned mask = 0;
        if (!XQueryPointer(d, x.rootWindow(), &root, &child, &rootX, &rootY, &windowX, &windowY, &mask)) return std::nullopt;
        window = child;
    }
    if (x.isBroken() || window == None) return std::nullopt;
    return KeyTarget{window, isApplicationWindow(window)};
}

namespace {

// Every other client waits while it lives: nothing of theirs (a window
// manager giving the focus away) comes between our requests.
class ServerHold {
public:
    explicit ServerHold(Display* display) : display_(display) { XGrabServer(display_); }
    ~ServerHold() {
        XUngrabServer(display_);
        XFlush(display_);
    }
    ServerHold(const ServerHold&) = delete;
    ServerHold& operator=(const ServerHold&) = delete;

private:
    Display* display_;
};

// The longest the server may take to make the events we posted: a grab of
// a key we post (one of our own hotkeys, answered by its thread at once)
// holds the keyboard until it is answered.
constexpr std::chrono::milliseconds settleBound{500};
constexpr int settleRounds = 4;
// How often a wait for our events looks whether one of our taps waits for
// this thread, and how soon a deferred settling tries again.
constexpr std::chrono::milliseconds awaitSlice{5};
constexpr std::chrono::milliseconds retryAfter{10};

}  // namespace

void X11KeyPoster::post(X11Display& x, const std::vector<X11PostedKeys::Key>& keys) {
    // Our own taps must not take any of it for the user's keys.
    X11PostedKeys::Posting posting(keys);
    for (const auto& event : keys) XTestFakeKeyEvent(x.get(), event.keycode, event.press, CurrentTime);
    posting.handledBy(std::uint32_t(x.serverTime()));
}

void X11KeyPoster::readKeyEvents(X11Display& x, Watch& watch) {
    const auto opcode = opcode_;
    XEvent event;
    while (!x.isBroken() && XPending(x.get()) > 0) {
        XNextEvent(x.get(), &event);
        const auto raw = x.rawKeyEvent(event, opcode);
        if (!raw || raw->keycode >= watch.held.size()) continue;
        if (!watch.ours->take(raw->source, raw->keycode, raw->press, raw->time)) watch.held[raw->keycode] = raw->press;
    }
}

X11KeyPoster::Settling X11KeyPoster::settle(X11Display& x, Watch& watch) {
    const auto end = std::chrono::steady_clock::now() + settleBound;
    for (int round = 0; round < settleRounds && !x.isBroken(); ++round) {
        // What the server holds is only comparable once it has made every event we posted.
        for (readKeyEvents(x, watch); watch.ours->awaiting() && !x.isBroken();) {
            // The keyboard makes them only once this thread has answered.
            if (X11PostedKeys::AnswerAwaited::any()) return Settling::deferred;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            // Another client's grab still holds the keyboard: what it shows
            // now is no ground to press or let go anything on.
            if (left.count() <= 0) {
                logDesktop(platform::log::OsLogType::error, "KeyPoster",
                           "The keyboard is held elsewhere; the keys the stroke touched are left as it left them");
                return Settling::done;
            }
            pollfd connection{x.connectionNumber(), POLLIN, 0};
            poll(&connection, 1, int(std::min(left, awaitSlice).count()));
            readKeyEvents(x, watch);
        }
        // The events made before the answer come before it: held and down
        // speak of the same moment.
        const auto down = x.keysDown();
        readKeyEvents(x, watch);
        std::vector<X11PostedKeys::Key> fixes;
        for (unsigned code : watch.touched) {
            if (down[code] == watch.held[code]) continue;
            // A press after a release: XTest's own keyboard may still count a
            // key the user let go on another as down, and would drop the press.
            fixes.push_back({code, false});
            if (watch.held[code]) fixes.push_back({code, true});
        }
        if (fixes.empty()) return Settling::done;
        post(x, fixes);
    }
    logDesktop(platform::log::OsLogType::error, "KeyPoster", "The keys did not settle after a stroke; a modifier may be left as the stroke left it");
    return Settling::done;
}

void X11KeyPoster::settleWatched() {
    if (!watch_ || !display_ || display_->isBroken()) return watch_.reset();
    if (settle(*display_, *watch_) == Settling::done) return stopWatching();
    if (std::exchange(retrying_, true)) return;
    QTimer::singleShot(retryAfter, &retries_, [this] {
        retrying_ = false;
        settleWatched();
    });
}

void X11KeyPoster::stopWatching() {
    watch_.reset();
    if (!display_ || display_->isBroken()) return;
    display_->selectRawKeyEvents(false);
    XEvent event;
    while (!display_->isBroken() && XPending(display_->get()) > 0) XNextEvent(display_->get(), &event);
}

PostOutcome X11KeyPoster::postKeyStroke(std::int64_t keycode, std::uint64_t flags, const KeyTarget& target) {
    X11Display* x = display();
    if (!x) return PostOutcome::failed;
    x->refreshKeyboardMapping();
    const auto keysym = x11keys::keysymForVirtualKey(keycode);
    if (!keysym) return PostOutcome::failed;
    auto key = x->keycodeTyping(*keysym);
    if (!key) key = spareKeycodeFor(*x, *keysym);
    if (!key) return PostOutcome::failed;
    std::vector<unsigned> modifiers;
    for (auto sym : x11keys::keysymsForPostedFlags(flags)) {
        auto code = x->keycodeForKeysym(sym);
        if (!code) return PostOutcome::failed;
        if (std::find(modifiers.begin(), modifiers.end(), *code) == modifiers.end()) modifiers.push_back(*code);
    }

    Display* d = x->get();
    // From before the look on, the user's key events tell what the user holds
    // by the time the stroke is over. Keys of an earlier stroke yet to settle
    // are settled with this one's; its events so far tell more than a look.
    if (!opcode_) opcode_ = x->xinput2Opcode().value_or(0);
    if (!watch_ && opcode_ && x->selectRawKeyEvents(true))
        watch_.emplace(Watch{std::make_unique<X11PostedKeys::Reader>(x->xtestKeyboards()), x->keysDown(), {}});
    if (watch_) readKeyEvents(*x, *watch_);  // made before the look: in it already
    const KeyStates held = watch_ ? watch_->held : x->keysDown();
    if (keysRead_) keysRead_();

    std::vector<unsigned> letGo;
    for (unsigned code = 0; code < held.size(); ++code) {
        if (!held[code] || std::find(modifiers.begin(), modifiers.end(), code) != modifiers.end()) continue;
        if (isModifierSymbol(XkbKeycodeToKeysym(d, KeyCode(code), 0, 0))) letGo.push_back(code);
    }
    // A wanted modifier the user already holds stays as it is.
    std::erase_if(modifiers, [&](unsigned code) { return held[code]; });

    std::vector<X11PostedKeys::Key> stroke;
    for (unsigned code : letGo) stroke.push_back({code, false});
    // Each press after a release, for the same reason as when settling.
    for (unsigned code : modifiers) stroke.insert(stroke.end(), {{code, false}, {code, true}});
    if (!held[*key]) stroke.push_back({*key, false});
    stroke.insert(stroke.end(), {{*key, true}, {*key, false}});
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) stroke.push_back({*it, false});
    // Without the user's events, the keys let go are pressed again blindly.
    if (!watch_)
        for (unsigned code : letGo) stroke.push_back({code, true});

    {
        ServerHold hold(d);
        if (targetNow(*x) != target) {
            if (watch_ && watch_->touched.empty()) stopWatching();
            return x->isBroken() ? PostOutcome::failed : PostOutcome::elsewhere;
        }
        post(*x, stroke);
    }
    if (watch_) {
        auto& touched = watch_->touched;
        const auto touch = [&](unsigned code) {
            if (std::find(touched.begin(), touched.end(), code) == touched.end()) touched.push_back(code);
        };
        std::for_each(letGo.begin(), letGo.end(), touch);
        std::for_each(modifiers.begin(), modifiers.end(), touch);
        touch(*key);
        settleWatched();
    }
    return x->isBroken() ? PostOutcome::failed : PostOutcome::posted;
}

}  // namespace platform::desktop
