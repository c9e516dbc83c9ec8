#include "platform/desktop/X11PasteReads.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMimeData>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <thread>
#include <utility>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include "platform/desktop/AtspiInsertionWatch.h"
#include "platform/desktop/DesktopLog.h"
#include "platform/desktop/QtTimerScheduler.h"
#include "platform/desktop/X11Display.h"

namespace platform::desktop {

namespace {

// X server times wrap around; a time at most half the range behind is earlier.
bool isEarlier(std::uint32_t time, std::uint32_t than) {
    return std::int32_t(time - than) < 0;
}

// How long finding the focused text field may hold the paste back: as long
// as the busiest desktop takes, and no longer than a hung program may keep
// us waiting.
constexpr std::chrono::milliseconds fieldLookupLimit{1000};
// When the field is asked whether the text has arrived, after a read that
// may be the paste's: each wait follows the one before.
constexpr std::chrono::milliseconds fieldLooks[] = {std::chrono::milliseconds(0),   std::chrono::milliseconds(20),
                                                    std::chrono::milliseconds(30),  std::chrono::milliseconds(50),
                                                    std::chrono::milliseconds(100), std::chrono::milliseconds(200),
                                                    std::chrono::milliseconds(400), std::chrono::milliseconds(800),
                                                    std::chrono::milliseconds(1600), std::chrono::milliseconds(3200)};

}  // namespace

struct X11PasteReads::State {
    // The bits of a resource id that vary within one client: the rest name the client.
    std::uint32_t idMask = 0;
    // The window whose property changes stamp the stroke; Qt's connection sees them too.
    std::uint32_t clockWindow = XCB_NONE;
    std::uint32_t strokeAtom = XCB_NONE;
    // The selection request Qt serves now: its requestor (none between
    // requests) and time (0: the requestor sent CurrentTime).
    std::uint32_t requestor = XCB_NONE;
    std::uint32_t requestTime = 0;

    std::uint64_t put = 0;
    QString text;
    bool strokeSent = false;
    // Reads stamped this time or later are made for the stroke or after it;
    // nothing: the time is unknown and every read after the stroke counts.
    std::optional<std::uint32_t> strokeTime;
    // Qt's connection has seen the change made right after the stroke: the
    // requests it reads from now on were made after the server had the
    // stroke, which is all a request stamped CurrentTime tells.
    bool afterStroke = false;
    // The client the stroke went to; nothing: whoever reads.
    std::optional<std::uint32_t> target;
    // The focused text field the stroke goes to, when it tells its text.
    std::unique_ptr<AtspiInsertionWatch> field;
    std::size_t looks = 0;
    QtTimerScheduler timers;
    std::unique_ptr<ScheduledTimer> look;
    bool read = false;
    std::function<void()> whenRead;

    // A program that reads the clipboard as it changes (to enable its Paste
    // action, or to keep a history) reads it for each change, before the
    // paste: stamped before the stroke when it was idle, but as late as the
    // paste's when it was busy or stopped, or read a moment after the change,
    // or stamps the time it asks. Nothing in such a read tells it from the
    // paste's (the same client, the same formats, and as many of them as the
    // program read changes: our clear and our text are two), so a read after
    // the stroke is the paste's only once the field shows the text.
    void noteRead(std::uint64_t textPut) {
        // No selection request: this process reads its own clipboard.
        if (textPut != put || read || requestor == XCB_NONE || !strokeSent) return;
        if (target && (requestor & ~idMask) != *target) return;
        const bool beforeStroke = requestTime == 0 ? !afterStroke : (strokeTime && isEarlier(requestTime, *strokeTime));
        if (beforeStroke) return;
        looks = 0;
        lookAtField();
    }

    void lookAtField() {
        if (!field || looks >= std::size(fieldLooks)) return;
        look = timers.schedule(fieldLooks[looks++], [this] {
            field->ask(text, [this, asked = put](bool there) {
                if (there && asked == put && !read) done();
            });
            lookAtField();
        });
    }

    void done() {
        read = true;
        look.reset();
        if (whenRead) tell(std::exchange(whenRead, nullptr));
    }

    // Qt answers the request after the mime data returns: the news waits for that.
    static void tell(std::function<void()> read) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(read), Qt::QueuedConnection);
    }
};

// A connection of our own that reads the server's time and where the keyboard
// focus is. It answers at once, whatever Qt's event loop is doing.
class X11PasteReads::Clock {
public:
    static std::unique_ptr<Clock> open() {
        auto display = X11Display::open();
        if (!display) return nullptr;
        return std::unique_ptr<Clock>(new Clock(std::move(display)));
    }
    ~Clock() {
        if (!display_->isBroken()) XDestroyWindow(display_->get(), window_);
    }

    unsigned long window() const { return window_; }
    unsigned long strokeAtom() const { return strokeAtom_; }

    // A server time later than every event the server made before the call,
    // so later than the text's becoming the clipboard's; every event made
    // after the call carries it or a later one.
    std::optional<std::uint32_t> timeAfterNow() {
        const auto now = display_->serverTime();
        if (now == CurrentTime) return std::nullopt;
        // The server counts milliseconds: the next one comes soon.
        for (int attempt = 0; attempt < 50; ++attempt) {
            std::this_thread::sleep_for(std::chrono::microseconds(250));
            const auto later = display_->serverTime();
            if (later == CurrentTime) return std::nullopt;
            if (isEarlier(std::uint32_t(now), std::uint32_t(later))) return std::uint32_t(later);
        }
        logDesktop(platform::log::OsLogType::error, "Pasteboard", "The X server's clock stands still; any read after the paste key counts");
        return std::nullopt;
    }

    // Stamps the moment for Qt's connection, which sees the change in order
    // with the requests it gets.
    void markStroke() {
        if (display_->isBroken()) return;
        static const unsigned char nothing = 0;
        XChangeProperty(display_->get(), window_, strokeAtom_, XA_STRING, 8, PropModeAppend, &nothing, 0);
        XFlush(display_->get());
    }

    // The client the keyboard goes to: the focus window's, or with the focus
    // following the pointer (or nowhere), that of the window under it.
    std::optional<std::uint32_t> keyboardClient(std::uint32_t idMask) {
        if (display_->isBroken()) return std::nullopt;
        Display* d = display_->get();
        Window focus = None;
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        if (focus == PointerRoot || focus == None) {
            // A window may go while the tree is walked: no error to report.
            X11Display::ErrorTrap trap(*display_);
            focus = deepestUnderPointer();
            trap.sync();
        }
        if (display_->isBroken() || focus == None || focus == display_->rootWindow()) return std::nullopt;
        return std::uint32_t(focus) & ~idMask;
    }

private:
    explicit Clock(std::unique_ptr<X11Display> display) : display_(std::move(display)) {
        Display* d = display_->get();
        window_ = XCreateSimpleWindow(d, display_->rootWindow(), 0, 0, 1, 1, 0, 0, 0);
        strokeAtom_ = XInternAtom(d, "_VELTO_PASTE_STROKE", False);
        XSync(d, False);
    }

    Window deepestUnderPointer() {
        Display* d = display_->get();
        Window window = display_->rootWindow();
        // Bounded: a window tree changing underneath cannot keep it going.
        for (int depth = 0; depth < 64; ++depth) {
            Window root = None, child = None;
            int rootX = 0, rootY = 0, x = 0, y = 0;
            unsigned mask = 0;
            if (!XQueryPointer(d, window, &root, &child, &rootX, &rootY, &x, &y, &mask) || child == None) break;
            window = child;
        }
        return window;
    }

    std::unique_ptr<X11Display> display_;
    Window window_ = None;  // only Qt's connection hears its changes
    Atom strokeAtom_ = None;
};

namespace {

class PasteText : public QMimeData {
public:
    PasteText(std::shared_ptr<X11PasteReads::State> state, std::uint64_t put, const QString& text)
        : state_(std::move(state)), put_(put) {
        setText(text);
    }

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override {
        QVariant data = QMimeData::retrieveData(format, type);
        // A format we lack is no read: the reader may ask for another.
        if (data.isValid()) state_->noteRead(put_);
        return data;
    }

private:
    std::shared_ptr<X11PasteReads::State> state_;
    std::uint64_t put_;
};

}  // namespace

std::unique_ptr<X11PasteReads> X11PasteReads::create() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return nullptr;
    xcb_connection_t* connection = x11->connection();
    auto state = std::make_shared<State>();
    const xcb_setup_t* setup = xcb_get_setup(connection);
    state->idMask = setup->resource_id_mask;
    auto clock = Clock::open();
    if (clock) {
        state->clockWindow = std::uint32_t(clock->window());
        state->strokeAtom = std::uint32_t(clock->strokeAtom());
        // Qt's connection hears the stroke's mark in order with the requests.
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        if (auto* error = xcb_request_check(
                connection, xcb_change_window_attributes_checked(connection, state->clockWindow, XCB_CW_EVENT_MASK, &mask))) {
            free(error);
            clock.reset();
        }
    }
    if (!clock)
        logDesktop(platform::log::OsLogType::error, "Pasteboard",
                   "No second connection to the X server; any read after the paste key counts as the paste's");
    return std::unique_ptr<X11PasteReads>(new X11PasteReads(std::move(state), std::move(clock)));
}

X11PasteReads::X11PasteReads(std::shared_ptr<State> state, std::unique_ptr<Clock> clock)
    : state_(std::move(state)), clock_(std::move(clock)) {
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11PasteReads::~X11PasteReads() {
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

QMimeData* X11PasteReads::put(const QString& text) {
    State& state = *state_;
    ++state.put;
    state.text = text;
    state.read = false;
    state.whenRead = nullptr;
    state.look.reset();
    state.strokeSent = false;
    state.strokeTime.reset();
    state.afterStroke = false;
    state.target.reset();
    // With the clipboard emptied (the caller clears it first), no program
    // waits on a read of ours while the field's program is asked, which it
    // may not answer while it waits.
    state.field = AtspiInsertionWatch::ofFocus(fieldLookupLimit);
    return new PasteText(state_, state.put, text);
}

void X11PasteReads::sendPasteStroke(const std::function<bool()>& send) {
    State& state = *state_;
    if (clock_) {
        state.target = clock_->keyboardClient(state.idMask);
        state.strokeTime = clock_->timeAfterNow();
    }
    state.strokeSent = true;
    if (!send()) {
        state.strokeSent = false;
        state.field.reset();
        return;
    }
    if (clock_)
        clock_->markStroke();
    else
        state.afterStroke = true;
}

void X11PasteReads::whenRead(std::function<void()> read) {
    if (state_->read)
        State::tell(std::move(read));
    else
        state_->whenRead = std::move(read);
}

bool X11PasteReads::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    State& state = *state_;
    // Qt handles the event right after this filter.
    const auto type = event->response_type & 0x7f;
    if (type == XCB_SELECTION_REQUEST) {
        auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
        state.requestor = request->requestor;
        state.requestTime = request->time;
        return false;
    }
    state.requestor = XCB_NONE;
    if (type == XCB_PROPERTY_NOTIFY) {
        auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
        // An earlier stroke's mark read late is not this one's.
        if (notify->window == state.clockWindow && notify->atom == state.strokeAtom && state.strokeSent &&
            (!state.strokeTime || !isEarlier(notify->time, *state.strokeTime)))
            state.afterStroke = true;
    }
    return false;
}

}  // namespace platform::desktop
