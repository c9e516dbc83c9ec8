#include "platform/desktop/X11KeyboardHold.h"

// Qt before Xlib: Xlib defines macros (Bool, Status) that break Qt headers.
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/desktop/DesktopLog.h"
#include "platform/desktop/X11Display.h"
#include "platform/desktop/X11EventTapFactory.h"

namespace platform::desktop {

namespace {

// Often enough that a release gone unseen hands the key back at once to a person.
constexpr std::chrono::milliseconds checkInterval{50};
// A grab whose last event never comes (a server that lost it) is let go after this.
constexpr std::chrono::milliseconds lastEventWait{1000};

bool keyDown(X11Display& display, unsigned keycode) {
    return keycode < 256 && display.keysDown()[keycode];
}

// The keys of the server's modifier map: their presses leave a held key repeating.
std::array<bool, 256> modifierKeys(Display* display) {
    std::array<bool, 256> modifiers{};
    if (XModifierKeymap* map = XGetModifierMapping(display)) {
        for (int i = 0; i < 8 * map->max_keypermod; ++i)
            if (const KeyCode code = map->modifiermap[i]) modifiers[code] = true;
        XFreeModifiermap(map);
    }
    return modifiers;
}

}  // namespace

class X11KeyboardHold::Worker {
public:
    // `over` runs on the main thread with the latest hold asked for once it is over.
    Worker(std::unique_ptr<X11Display> display, QObject& receiver, std::function<void(std::uint64_t)> over)
        : display_(std::move(display)), receiver_(&receiver), over_(std::move(over)), opcode_(display_->xinput2Opcode()) {
        // One event per repeat (no release before it), so each frozen event gets one answer.
        Bool supported = False;
        XkbSetDetectableAutoRepeat(display_->get(), True, &supported);
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
        thread_ = std::thread([this] { run(); });
    }

    ~Worker() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake();
        thread_.join();
        ::close(wake_);
    }

    void ask(unsigned keycode, std::uint64_t request) {
        {
            std::lock_guard lock(mutex_);
            asked_ = {keycode, request};
        }
        wake();
    }

private:
    struct Ask {
        unsigned keycode = 0;
        std::uint64_t request = 0;
    };

    void wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
    }

    void run() {
        for (;;) {
            std::optional<Ask> asked;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) break;
                asked = std::exchange(asked_, std::nullopt);
            }
            if (asked) next_ = asked;
            takeNext();
            XEvent event;
            while (!display_->isBroken() && XPending(display_->get()) > 0) {
                XNextEvent(display_->get(), &event);
                handle(event);
            }
            if (key_) watch();
            takeNext();  // one asked for while the hold before was ending
            if (!key_ && !next_ && reported_ < request_) {
                reported_ = request_;
                QMetaObject::invokeMethod(receiver_, [over = over_, n = reported_] { over(n); }, Qt::QueuedConnection);
            }
            const bool broken = display_->isBroken();
            pollfd fds[2] = {{wake_, POLLIN, 0}, {broken ? -1 : display_->connectionNumber(), POLLIN, 0}};
            if (::poll(fds, 2, key_ ? int(checkInterval.count()) : -1) < 0 && errno != EINTR) break;
            std::uint64_t count = 0;
            [[maybe_unused]] auto read = ::read(wake_, &count, sizeof count);
        }
        if (key_) {
            if (!ending_) finish();
            // Nothing answers the grab from now on.
            if (active_ && !display_->isBroken()) XUngrabKeyboard(display_->get(), CurrentTime);
            letGo();
        }
    }

    // Starts the hold asked for next, once the one before is over.
    void takeNext() {
        if (!next_) return;
        if (key_ && !ending_ && *key_ == next_->keycode) {
            request_ = next_->request;
            next_.reset();
            return;
        }
        // Another key was pressed since: X repeats only the last.
        if (key_) {
            if (!ending_) finish();
            return;
        }
        request_ = next_->request;
        const unsigned keycode = next_->keycode;
        next_.reset();
        begin(keycode);
    }

    void begin(unsigned keycode) {
        if (display_->isBroken() || !keyDown(*display_, keycode)) return;
        Display* display = display_->get();
        modifiers_ = modifierKeys(display);
        if (modifiers_[keycode]) return;  // it does not repeat
        // The server lets one client alone grab a key with given modifiers.
        X11EventTapFactory::lendKey(keycode);
        display_->selectRawKeyEvents(true);
        const Window root = display_->rootWindow();
        bool taken = false;
        {
            X11Display::ErrorTrap trap(*display_);
            XGrabKey(display, int(keycode), AnyModifier, root, False, GrabModeAsync, GrabModeSync);
            taken = trap.sync().empty();
        }
        if (!taken) {
            // Another application grabs it with some modifiers: those presses stay its own.
            X11Display::ErrorTrap trap(*display_);
            for (unsigned state = 0; state < 256; ++state)
                XGrabKey(display, int(keycode), int(state), root, False, GrabModeAsync, GrabModeSync);
            trap.sync();
        }
        key_ = keycode;
        ending_ = keyUp_ = active_ = false;
        started_ = std::chrono::steady_clock::now();
        // It may have gone up while the grab was made.
        if (!keyDown(*display_, keycode)) finish();
    }

    void handle(XEvent& event) {
        Display* display = display_->get();
        if (event.type == KeyPress || event.type == KeyRelease) {
            // Reported through the grab, the keyboard frozen until answered.
            const bool ours = key_ && event.xkey.keycode == *key_;
            if (ours && event.type == KeyRelease) {
                active_ = false;  // the grab goes with the key's release
                keyUp_ = true;
                if (!ending_) finish();
            } else if (ours && !ending_) {
                // A repeat: taken, and the next event decided alone too.
                active_ = true;
                since_ = std::chrono::steady_clock::now();
                XAllowEvents(display, SyncKeyboard, CurrentTime);
            } else if (ours && !keyUp_) {
                // A repeat the server made before the hold ended (a busy
                // server reports it late): taken, and the grab let go, so
                // what comes after it goes where it was going.
                active_ = false;
                XUngrabKeyboard(display, CurrentTime);
            } else {
                // Any other key goes where it would have gone; the grab lets go.
                active_ = false;
                XAllowEvents(display, ReplayKeyboard, CurrentTime);
                // The grab's client hears no raw events: a press that stops the repeat shows here.
                if (key_ && !ending_ && event.type == KeyPress && !ours && !modifiers_[event.xkey.keycode & 0xff]) finish();
            }
            XFlush(display);
            return;
        }
        if (!opcode_ || event.type != GenericEvent || event.xcookie.extension != *opcode_) return;
        if (!XGetEventData(display, &event.xcookie)) return;
        const int type = event.xcookie.evtype;
        const unsigned code = unsigned(static_cast<const XIRawEvent*>(event.xcookie.data)->detail);
        XFreeEventData(display, &event.xcookie);
        if (!key_ || ending_ || code >= 256) return;
        // Raw events come while the grab is not active: the key going up, or
        // another key's press that stops its repeat.
        if (type == XI_RawKeyRelease && code == *key_) {
            keyUp_ = true;
            finish();
        } else if (type == XI_RawKeyPress && code != *key_ && !modifiers_[code]) {
            finish();
        }
    }

    void watch() {
        const auto now = std::chrono::steady_clock::now();
        if (!ending_ && !display_->isBroken() && !keyDown(*display_, *key_)) keyUp_ = true;
        if (!ending_ && (display_->isBroken() || keyUp_ || now - started_ >= longest)) finish();
        if (ending_ && active_ && now - since_ >= lastEventWait) {
            XUngrabKeyboard(display_->get(), CurrentTime);
            active_ = false;
        }
        if (ending_ && !active_) letGo();
    }

    // Takes no more of the key; the grab, if active, goes with the next event.
    void finish() {
        ending_ = true;
        since_ = std::chrono::steady_clock::now();
        if (display_->isBroken()) return;
        XUngrabKey(display_->get(), int(*key_), AnyModifier, display_->rootWindow());
        display_->selectRawKeyEvents(false);
        XFlush(display_->get());
    }

    void letGo() {
        // Our grab must be gone before our hotkeys take the key again.
        if (!display_->isBroken()) XSync(display_->get(), False);
        X11EventTapFactory::takeKeyBack(*key_);
        key_.reset();
        ending_ = keyUp_ = active_ = false;
    }

    std::unique_ptr<X11Display> display_;
    QObject* receiver_;  // outlives the worker
    std::function<void(std::uint64_t)> over_;
    std::optional<int> opcode_;
    int wake_ = -1;

    // The thread's own.
    std::optional<Ask> next_;
    std::optional<unsigned> key_;  // the key held
    bool ending_ = false;          // no more of it is taken
    bool active_ = false;          // the grab reports the keyboard's events
    bool keyUp_ = false;           // a press of it from now on is a new one
    std::chrono::steady_clock::time_point started_, since_;
    std::array<bool, 256> modifiers_{};
    std::uint64_t request_ = 0;
    std::uint64_t reported_ = 0;

    std::mutex mutex_;
    std::optional<Ask> asked_;
    bool stopping_ = false;
    std::thread thread_;  // last: it uses everything above
};

X11KeyboardHold::X11KeyboardHold(QObject* parent) : QObject(parent) {}

X11KeyboardHold::~X11KeyboardHold() = default;

void X11KeyboardHold::hold(unsigned keycode) {
    if (!worker_) {
        if (QGuiApplication::platformName() != "xcb") return;
        auto display = X11Display::open();
        if (!display) return;
        try {
            worker_ = std::make_unique<Worker>(std::move(display), *this, [this](std::uint64_t over) {
                ended_ = std::max(ended_, over);
                if (waiting_ && !holding()) waiting_->quit();
            });
        } catch (const std::system_error& error) {
            logDesktop(platform::log::OsLogType::error, "KeyboardHold",
                       std::string("Cannot start the thread that holds a key: ") + error.what());
            return;
        }
    }
    worker_->ask(keycode, ++asked_);
}

void X11KeyboardHold::waitWhileHolding() {
    if (!holding()) return;
    QEventLoop loop;
    waiting_ = &loop;
    // However the worker fares, quitting never waits longer than a hold lasts.
    QTimer::singleShot(longest + checkInterval * 4, &loop, &QEventLoop::quit);
    loop.exec();
    waiting_ = nullptr;
}

}  // namespace platform::desktop
