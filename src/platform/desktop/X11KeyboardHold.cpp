#include "platform/desktop/X11KeyboardHold.h"

// Qt before Xlib: Xlib defines macros (Bool, Status) that break Qt headers.
#include <QEventLoop>
#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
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
// A hold takes a few round trips to the server and to our hotkey taps' threads,
// which a loaded machine may take a good part of a second to schedule; one not
// in place by then (a server that does not answer) is not waited for.
constexpr std::chrono::milliseconds answerWait{5000};

// The keys of the server's modifier map: they do not repeat.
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

    // Whether the request's key is held once the thread took it up; false
    // when it did not in time.
    bool ask(std::vector<unsigned> keycodes, std::uint64_t request) {
        std::unique_lock lock(mutex_);
        asked_ = Ask{std::move(keycodes), request};
        wake();
        if (answered_.wait_for(lock, answerWait, [&] { return answer_.request >= request; })) return answer_.holding;
        lock.unlock();
        logDesktop(platform::log::OsLogType::error, "KeyboardHold",
                   "The X server did not take the held key in time; its repeats may reach the next window");
        return false;
    }

private:
    struct Ask {
        std::vector<unsigned> keycodes;
        std::uint64_t request = 0;
    };
    struct Answer {
        std::uint64_t request = 0;
        bool holding = false;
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
            if (asked) take(*asked);
            drain();
            if (key_) watch();
            // Its round trips may have queued events the socket no longer announces.
            drain();
            if (!key_ && reported_ < request_) {
                reported_ = request_;
                QMetaObject::invokeMethod(receiver_, [over = over_, n = reported_] { over(n); }, Qt::QueuedConnection);
            }
            const bool broken = display_->isBroken();
            pollfd fds[2] = {{wake_, POLLIN, 0}, {broken ? -1 : display_->connectionNumber(), POLLIN, 0}};
            if (::poll(fds, 2, key_ ? int(checkInterval.count()) : -1) < 0 && errno != EINTR) break;
            std::uint64_t count = 0;
            [[maybe_unused]] auto read = ::read(wake_, &count, sizeof count);
        }
        if (key_) release();
        // A repeat taken as we stopped must not leave the keyboard frozen.
        if (!display_->isBroken()) {
            XUngrabKeyboard(display_->get(), CurrentTime);
            XSync(display_->get(), False);
        }
    }

    // Holds the key the request asks for, once it is in place; a hold of
    // another key goes (X no longer repeats it), one of the same key goes on.
    // A request that finds no key down leaves an earlier hold as it is, but
    // is not served by it.
    void take(const Ask& asked) {
        const std::optional<unsigned> key = choose(asked.keycodes);
        if (key && key != key_) {
            if (key_) release();
            grab(*key);
        }
        const bool holding = key && key_ == key;
        if (holding) request_ = asked.request;
        {
            std::lock_guard lock(mutex_);
            answer_ = {asked.request, holding};
        }
        answered_.notify_all();
    }

    std::optional<unsigned> choose(const std::vector<unsigned>& keycodes) {
        if (display_->isBroken() || keycodes.empty()) return std::nullopt;
        const auto down = display_->keysDown();
        const auto modifiers = modifierKeys(display_->get());
        // A modifier pressed after it leaves it repeating; any other key stops it.
        for (auto code = keycodes.rbegin(); code != keycodes.rend(); ++code)
            if (*code < 256 && !modifiers[*code]) return down[*code] ? std::optional(*code) : std::nullopt;
        return std::nullopt;
    }

    void grab(unsigned keycode) {
        // What came before is no part of this hold: a release of the key
        // read late would end it at once.
        drain();
        Display* display = display_->get();
        // The server lets one client alone grab a key with given modifiers.
        X11EventTapFactory::lendKey(keycode);
        // Before the last look at the key: its release is heard from then on.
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
        // It may have gone up while the grab was made.
        watch();
    }

    void drain() {
        XEvent event;
        while (!display_->isBroken() && XPending(display_->get()) > 0) {
            XNextEvent(display_->get(), &event);
            handle(event);
        }
    }

    void handle(XEvent& event) {
        Display* display = display_->get();
        if (event.type == KeyPress || event.type == KeyRelease) {
            // A press activated the grab, freezing the keyboard. A repeat of
            // the held key is taken, and the keyboard let go at once, so what
            // comes next (queued meanwhile, or later) goes where it would
            // have gone. A press made after the key went up (its release read
            // before it) came before the grab went: it goes where it would.
            if (event.type == KeyPress && (!key_ || event.xkey.keycode != *key_))
                XAllowEvents(display, ReplayKeyboard, event.xkey.time);
            else
                XUngrabKeyboard(display, CurrentTime);
            XFlush(display);
            return;
        }
        if (!opcode_ || event.type != GenericEvent || event.xcookie.extension != *opcode_) return;
        if (!XGetEventData(display, &event.xcookie)) return;
        const int type = event.xcookie.evtype;
        const unsigned code = unsigned(static_cast<const XIRawEvent*>(event.xcookie.data)->detail);
        XFreeEventData(display, &event.xcookie);
        if (key_ && type == XI_RawKeyRelease && code == *key_) release();
    }

    void watch() {
        if (display_->isBroken() || !display_->keysDown()[*key_]) release();
    }

    void release() {
        if (!display_->isBroken()) {
            XUngrabKey(display_->get(), int(*key_), AnyModifier, display_->rootWindow());
            // Synced: our grab must be gone before our hotkeys take the key again.
            display_->selectRawKeyEvents(false);
        }
        X11EventTapFactory::takeKeyBack(*key_);
        key_.reset();
    }

    std::unique_ptr<X11Display> display_;
    QObject* receiver_;  // outlives the worker
    std::function<void(std::uint64_t)> over_;
    std::optional<int> opcode_;
    int wake_ = -1;

    // The thread's own.
    std::optional<unsigned> key_;  // the key held
    std::uint64_t request_ = 0;    // the latest request the hold serves
    std::uint64_t reported_ = 0;

    std::mutex mutex_;
    std::condition_variable answered_;
    std::optional<Ask> asked_;
    Answer answer_;
    bool stopping_ = false;
    std::thread thread_;  // last: it uses everything above
};

X11KeyboardHold::X11KeyboardHold(QObject* parent) : QObject(parent) {}

X11KeyboardHold::~X11KeyboardHold() = default;

void X11KeyboardHold::prepare() {
    if (worker_ || QGuiApplication::platformName() != "xcb") return;
    auto display = X11Display::open();
    if (!display) return;
    try {
        worker_ = std::make_unique<Worker>(std::move(display), *this, [this](std::uint64_t over) {
            ended_ = std::max(ended_, over);
            if (waiting_ && !holding()) waiting_->quit();
        });
    } catch (const std::system_error& error) {
        logDesktop(platform::log::OsLogType::error, "KeyboardHold", std::string("Cannot start the thread that holds a key: ") + error.what());
    }
}

bool X11KeyboardHold::hold(const std::vector<unsigned>& keycodes) {
    if (keycodes.empty()) return false;
    prepare();
    if (!worker_ || !worker_->ask(keycodes, ++asked_)) return false;
    held_ = asked_;
    return true;
}

void X11KeyboardHold::waitWhileHolding() {
    if (!holding()) return;
    QEventLoop loop;
    waiting_ = &loop;
    loop.exec();
    waiting_ = nullptr;
}

}  // namespace platform::desktop
