#include "platform/desktop/X11InputFocus.h"

// Qt before Xlib: Xlib defines macros (Bool, Status) that break Qt headers.
#include <QGuiApplication>
#include <QPointer>

#include <X11/Xlib.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/desktop/DesktopLog.h"
#include "platform/desktop/X11Display.h"

namespace platform::desktop {

static_assert(X11InputFocus::revertToParent == RevertToParent);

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

// Follows which top-level window has the keyboard, on a connection and a
// thread of its own: each top-level window (a window manager's frame, or a
// window with none) tells when the focus comes into it, whoever moved it (the
// window manager on a click, the application itself), and the events are
// taken in the order the server made them. The thread takes up a new window
// at once, however busy the main thread is, before a click can give it the
// focus: the server tells of a window's focus only once it is watched.
// Override-redirect windows (menus, a window manager's own window that holds
// the focus between two others) are not followed.
class FocusHistory : public QObject {
    // A top-level window the focus came into.
    struct Followed {
        unsigned long topLevel = None;
        unsigned long client = None;  // the application's window in it
        unsigned long before = None;  // the top-level window that had the focus before it last took it
    };

public:
    explicit FocusHistory(std::unique_ptr<X11Display> display) : QObject(qGuiApp), display_(std::move(display)) {
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
        thread_ = std::thread([this] { run(); });
    }

    ~FocusHistory() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake();
        thread_.join();
        ::close(wake_);
    }

    // The thread takes every event the server made until now (a click's
    // activation among them), then answers.
    void ask(unsigned long window) {
        std::lock_guard lock(mutex_);
        early_ = Question{++asked_, window};
        askedAbout_ = window;
        wake();
    }

    // The answer to the question asked early about the window, else to one
    // asked now; nothing when the thread does not answer in time.
    std::optional<unsigned long> before(unsigned long window) {
        std::unique_lock lock(mutex_);
        std::uint64_t question = 0;
        if (const auto early = std::exchange(early_, std::nullopt); early && early->window == window) {
            question = early->number;
        } else {
            question = ++asked_;
            askedAbout_ = window;
            wake();
        }
        if (!answered_.wait_for(lock, answerWait, [&] { return answeredUpTo_ >= question || threadEnded_; }) || answeredUpTo_ < question)
            return std::nullopt;
        return answer_;
    }

private:
    // Round trips to a server that a loaded machine serves late; one that does not answer is not waited for.
    static constexpr std::chrono::milliseconds answerWait{2000};

    void wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
    }

    void run() {
        Display* x = display_->get();
        XSelectInput(x, display_->rootWindow(), SubstructureNotifyMask);
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(x, display_->rootWindow(), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i) watch(children[i]);
            if (children) XFree(children);
        }
        lookAtFocus();
        for (;;) {
            std::optional<std::pair<std::uint64_t, unsigned long>> question;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) break;
                if (asked_ > answeredUpTo_) question.emplace(asked_, askedAbout_);
            }
            if (question) {
                if (!display_->isBroken()) XSync(x, False);
                drain();
                const std::optional<unsigned long> answer = answerFor(question->second);
                {
                    std::lock_guard lock(mutex_);
                    answer_ = answer;
                    answeredUpTo_ = question->first;
                }
                answered_.notify_all();
            }
            drain();
            const bool broken = display_->isBroken();
            pollfd fds[2] = {{wake_, POLLIN, 0}, {broken ? -1 : display_->connectionNumber(), POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
            std::uint64_t woken = 0;
            [[maybe_unused]] auto read = ::read(wake_, &woken, sizeof woken);
        }
        {
            std::lock_guard lock(mutex_);
            threadEnded_ = true;
        }
        answered_.notify_all();
    }

    // From what the thread found as the focus came: a window leaves with a
    // key down, and what the user types next must not wait on round trips.
    std::optional<unsigned long> answerFor(unsigned long window) {
        if (display_->isBroken()) return std::nullopt;
        const Followed* asked = followed(&Followed::client, window);
        if (!asked) asked = followed(&Followed::topLevel, topLevelOf(window));
        if (!asked) return std::nullopt;
        if (asked->before == None) return None;
        const Followed* before = followed(&Followed::topLevel, asked->before);
        return before ? before->client : clientOf(asked->before);
    }

    void watch(Window window) {
        X11Display::ErrorTrap trap(*display_);  // it may be gone already
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display_->get(), window, &attributes) && !attributes.override_redirect)
            XSelectInput(display_->get(), window, FocusChangeMask);
    }

    void drain() {
        Display* x = display_->get();
        const Window root = display_->rootWindow();
        XEvent event;
        while (!display_->isBroken() && XPending(x) > 0) {
            XNextEvent(x, &event);
            if (event.type == CreateNotify && event.xcreatewindow.parent == root && !event.xcreatewindow.override_redirect)
                watch(event.xcreatewindow.window);
            else if (event.type == ReparentNotify && event.xreparent.parent == root)
                watch(event.xreparent.window);
            else if (event.type == DestroyNotify)
                // Its number may come back as another window's.
                std::erase_if(followed_, [&](const Followed& each) { return each.topLevel == event.xdestroywindow.window; });
            else if (event.type == FocusIn && moved(event.xfocus))
                entered(topLevelOf(event.xfocus.window));
            else if (event.type == FocusOut && moved(event.xfocus) && XPending(x) == 0)
                // Gone to a window made too lately to be followed yet, maybe: asked.
                lookAtFocus();
        }
    }

    // A grab's coming and going, or a focus that follows the pointer, moves nothing.
    static bool moved(const XFocusChangeEvent& event) {
        return (event.mode == NotifyNormal || event.mode == NotifyWhileGrabbed) && event.detail != NotifyPointer &&
               event.detail != NotifyPointerRoot && event.detail != NotifyDetailNone;
    }

    void lookAtFocus() {
        Window focus = None;
        int revertTo = RevertToNone;
        XGetInputFocus(display_->get(), &focus, &revertTo);
        if (focus == None || focus == PointerRoot) return;
        X11Display::ErrorTrap trap(*display_);
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display_->get(), focus, &attributes) && !attributes.override_redirect) entered(topLevelOf(focus));
    }

    // Its application's window is found now, once, while nothing waits for it.
    void entered(unsigned long topLevel) {
        if (topLevel == focused_) return;
        const Followed* known = followed(&Followed::topLevel, topLevel);
        const unsigned long client = known ? known->client : clientOf(topLevel);
        std::erase_if(followed_, [topLevel](const Followed& each) { return each.topLevel == topLevel; });
        if (followed_.size() == followedWindows) followed_.erase(followed_.begin());
        followed_.push_back({topLevel, client, focused_});
        focused_ = topLevel;
    }

    // The latest of the windows followed with that window as the member.
    const Followed* followed(unsigned long Followed::*member, unsigned long window) const {
        const auto found = std::find_if(followed_.rbegin(), followed_.rend(), [&](const Followed& each) { return each.*member == window; });
        return found == followed_.rend() ? nullptr : &*found;
    }

    // The child of the root that holds the window (a frame), or the window.
    unsigned long topLevelOf(Window window) {
        X11Display::ErrorTrap trap(*display_);
        for (int depth = 0; depth < maximumDepth; ++depth) {
            Window root = None, parent = None;
            Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display_->get(), window, &root, &parent, &children, &count)) return window;
            if (children) XFree(children);
            if (parent == root || parent == None) return window;
            window = parent;
        }
        return window;
    }

    // The application's window in a top-level one: the window manager marks
    // it (WM_STATE) in the frame; without a window manager it is the top-level one.
    unsigned long clientOf(Window topLevel) {
        Display* x = display_->get();
        const Atom state = XInternAtom(x, "WM_STATE", False);
        X11Display::ErrorTrap trap(*display_);
        std::vector<Window> level{topLevel};
        for (int depth = 0; depth < maximumDepth && !level.empty(); ++depth) {
            std::vector<Window> next;
            for (Window window : level) {
                Atom type = None;
                int format = 0;
                unsigned long count = 0, left = 0;
                unsigned char* data = nullptr;
                const bool marked = XGetWindowProperty(x, window, state, 0, 0, False, AnyPropertyType, &type, &format, &count, &left, &data) ==
                                        Success &&
                                    type != None;
                if (data) XFree(data);
                if (marked) return window;
                Window root = None, parent = None;
                Window* children = nullptr;
                unsigned number = 0;
                // Topmost first: a window manager lays the application's window over its decorations.
                if (XQueryTree(x, window, &root, &parent, &children, &number))
                    next.insert(next.end(), std::reverse_iterator(children + number), std::reverse_iterator(children));
                if (children) XFree(children);
            }
            level = std::move(next);
        }
        return topLevel;
    }

    // Frames nest a window a few levels deep at most.
    static constexpr int maximumDepth = 4;

    std::unique_ptr<X11Display> display_;
    int wake_ = -1;

    // The thread's own.
    unsigned long focused_ = None;  // the top-level window that had the focus last
    std::vector<Followed> followed_;  // oldest first

    std::mutex mutex_;
    std::condition_variable answered_;
    std::uint64_t asked_ = 0;
    unsigned long askedAbout_ = None;
    struct Question {
        std::uint64_t number = 0;
        unsigned long window = None;
    };
    std::optional<Question> early_;  // asked ahead of its answer's reading
    std::uint64_t answeredUpTo_ = 0;
    std::optional<unsigned long> answer_;
    bool stopping_ = false;
    bool threadEnded_ = false;
    std::thread thread_;  // last: it uses everything above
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
    auto display = X11Display::open();
    if (!display) return;
    try {
        focusHistory() = new FocusHistory(std::move(display));
    } catch (const std::system_error& error) {
        logDesktop(platform::log::OsLogType::error, "InputFocus", std::string("Cannot start the thread that follows the focus: ") + error.what());
    }
}

void X11InputFocus::askFocusBefore(unsigned long window) {
    if (focusHistory()) focusHistory()->ask(window);
}

std::optional<unsigned long> X11InputFocus::focusBefore(unsigned long window) {
    return focusHistory() ? focusHistory()->before(window) : std::nullopt;
}

}  // namespace platform::desktop
