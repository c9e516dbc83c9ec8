#include "platform/desktop/X11EventTapFactory.h"

// Qt before Xlib: Xlib defines macros (Bool, Status) that break Qt headers.
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/desktop/DesktopLog.h"
#include "platform/desktop/X11Display.h"
#include "platform/desktop/X11PostedKeys.h"

namespace platform::desktop {

namespace {

using platform::log::OsLogType;

constexpr const char* logCategory = "EventTap";
// How often the keyboard's state is read while it is the only sign of a key going up.
constexpr int keyStateReadingPeriodMs = 20;

class X11ActiveTap;
// The intercepting taps alive, for lending a key to a keyboard hold.
std::mutex tapsMutex;
std::vector<X11ActiveTap*>& activeTaps() {
    static std::vector<X11ActiveTap*> taps;
    return taps;
}

// Takes the next queued event, applying keyboard mapping changes on the way;
// false when none is queued (reading what the socket holds).
bool nextQueuedEvent(X11Display& display, XEvent& event) {
    while (!display.isBroken() && XPending(display.get()) > 0) {
        XNextEvent(display.get(), &event);
        if (event.type != MappingNotify) return true;
        XRefreshKeyboardMapping(&event.xmapping);
        display.refreshKeyboardMapping();
    }
    return false;
}

// Reads one X connection from the Qt event loop. Xlib may already have queued
// events while answering a request, which the socket no longer announces, so
// the queue is also drained after every request that waits for the server.
class X11EventSource : public QObject {
public:
    X11EventSource(std::unique_ptr<X11Display> display, std::function<void(XEvent&)> onEvent)
        : display_(std::move(display)), onEvent_(std::move(onEvent)),
          notifier_(display_->connectionNumber(), QSocketNotifier::Read) {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { drain(); });
    }

    X11Display& display() { return *display_; }

    void drainLater() {
        QMetaObject::invokeMethod(this, [this] { drain(); }, Qt::QueuedConnection);
    }

    void drain() {
        QPointer<X11EventSource> alive(this);
        XEvent event;
        while (alive && nextQueuedEvent(*display_, event)) onEvent_(event);
        if (alive && display_->isBroken() && notifier_.isEnabled()) {
            notifier_.setEnabled(false);
            logDesktop(OsLogType::error, logCategory, "The connection to the X server was lost; the tap receives nothing more");
        }
    }

private:
    std::unique_ptr<X11Display> display_;
    std::function<void(XEvent&)> onEvent_;
    QSocketNotifier notifier_;
};

// Follows raw key presses and releases: which keys are down and the modifier
// flags they make, independent of any grab or focus.
class RawKeyboardState {
public:
    void reset(X11Display& display) {
        down_ = display.keysDown();
        unclaimedPress_.fill(false);
    }

    void press(unsigned keycode, Time time, bool posted = false) {
        if (keycode >= down_.size()) return;
        down_[keycode] = true;
        unclaimedPress_[keycode] = true;
        pressTime_[keycode] = time;
        postedPress_[keycode] = posted;
    }
    void release(unsigned keycode) {
        if (keycode >= down_.size()) return;
        down_[keycode] = false;
    }
    bool isDown(unsigned keycode) const { return keycode < down_.size() && down_[keycode]; }
    // Whether a delivered press is one the device itself made rather than the
    // server's auto-repeat, which makes no raw event: it carries the time of
    // the key's last raw press, and each raw press vouches for one delivered
    // press. A raw press nobody claimed (the key was not grabbed then) vouches
    // for none of the repeats that follow it.
    bool takeFreshPress(unsigned keycode, Time time) {
        if (keycode >= unclaimedPress_.size()) return false;
        return std::exchange(unclaimedPress_[keycode], false) && pressTime_[keycode] == time;
    }
    // Whether a delivered press is one this process posted; it is then claimed.
    bool takePostedPress(unsigned keycode, Time time) {
        if (keycode >= unclaimedPress_.size() || !postedPress_[keycode] || pressTime_[keycode] != time) return false;
        return std::exchange(unclaimedPress_[keycode], false);
    }

    std::uint64_t flags(const X11Display& display) const {
        std::uint64_t flags = 0;
        for (unsigned code = 0; code < down_.size(); ++code) {
            if (!down_[code]) continue;
            auto key = display.virtualKeyForKeycode(code);
            if (!key) continue;
            if (auto flag = x11keys::flagForModifierKey(*key); flag && *flag != EventFlags::maskAlphaShift) flags |= *flag;
        }
        return flags;
    }

private:
    std::array<bool, 256> down_{};
    std::array<bool, 256> unclaimedPress_{};
    std::array<Time, 256> pressTime_{};
    std::array<bool, 256> postedPress_{};
};

class X11ListenTap : public EventTap {
public:
    X11ListenTap(std::unique_ptr<X11Display> display, int opcode, std::uint64_t mask, KeyEventHandler handler)
        : opcode_(opcode), mask_(mask), handler_(std::move(handler)),
          source_(std::move(display), [this](XEvent& event) { handle(event); }) {}

    bool install() {
        keyboard_.reset(source_.display());
        bool ok = source_.display().selectRawKeyEvents(true);
        source_.drainLater();
        return ok;
    }

    void catchUp() override {
        // The events made before the server answers come before its answer.
        if (!source_.display().isBroken()) XSync(source_.display().get(), False);
        source_.drain();
    }

    std::optional<std::vector<std::int64_t>> keysDown() override {
        auto& display = source_.display();
        if (display.isBroken()) return std::nullopt;
        const auto down = display.keysDown();
        if (display.isBroken()) return std::nullopt;
        std::vector<std::int64_t> keys;
        for (unsigned code = 0; code < down.size(); ++code)
            if (down[code]) keys.push_back(code);
        return keys;
    }

private:
    void handle(XEvent& event) {
        auto& display = source_.display();
        const auto raw = display.rawKeyEvent(event, opcode_);
        if (!raw) return;
        const bool press = raw->press;
        const unsigned code = raw->keycode;
        const bool repeatFlag = raw->repeat;
        const Time time = raw->time;
        const int source = raw->source;

        bool wasDown = keyboard_.isDown(code);
        if (press) keyboard_.press(code, time); else keyboard_.release(code);
        if (posted_.take(source, code, press, std::uint32_t(time))) return;  // ours, not the user's
        auto key = display.virtualKeyForKeycode(code);
        if (code < pressedAs_.size()) {
            // A key the mapping has given no virtual key since its press
            // still goes up, as the key it went down as.
            if (!press && !key) key = pressedAs_[code];
            pressedAs_[code] = press ? key : std::nullopt;
        }
        if (!key) return;

        KeyEvent keyEvent;
        keyEvent.keycode = *key;
        keyEvent.flags = keyboard_.flags(display);
        keyEvent.time = std::uint32_t(time);
        keyEvent.physicalKey = code;
        if (x11keys::flagForModifierKey(*key)) {
            keyEvent.type = KeyEventType::flagsChanged;
            keyEvent.modifierDown = press;
        } else {
            keyEvent.type = press ? KeyEventType::keyDown : KeyEventType::keyUp;
            keyEvent.isRepeat = press && (wasDown || repeatFlag);
        }
        if (mask_ & EventMask::of(keyEvent.type)) handler_(keyEvent);
    }

    int opcode_;
    std::uint64_t mask_;
    KeyEventHandler handler_;
    RawKeyboardState keyboard_;
    // The virtual key each key down was reported with, by X key code.
    std::array<std::optional<std::int64_t>, 256> pressedAs_{};
    X11EventSource source_;
    X11PostedKeys::Reader posted_{source_.display().xtestKeyboards()};
};

// Intercepts on a connection of its own, read and answered on a thread of its
// own: a grabbed press freezes the whole session's keyboard until it is
// answered, so the answer must not wait on whatever the main thread is doing.
// The thread asks the filter, which runs on the thread that made the tap, and
// when no answer comes within the bound it replays the key, as a system that
// times out a slow active tap passes the event on; the key's auto-repeat and
// release then follow it to the window. Only the thread uses the connection
// once it runs.
class X11ActiveTap : public ActiveEventTap {
public:
    X11ActiveTap(std::unique_ptr<X11Display> display, std::optional<int> opcode, KeyEventFilter filter,
                 std::chrono::milliseconds decisionTimeout)
        : opcode_(opcode), filter_(std::move(filter)), decisionTimeout_(decisionTimeout), display_(std::move(display)) {
        Bool supported = False;
        XkbSetDetectableAutoRepeat(display_->get(), True, &supported);
        keyboard_.reset(*display_);
        if (opcode_ && !display_->selectRawKeyEvents(true)) {
            logDesktop(OsLogType::error, logCategory, "Cannot follow raw key events; modifier-only action hotkeys stay silent");
            opcode_.reset();
        }
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
        thread_ = std::thread([this] { run(); });
        std::lock_guard lock(tapsMutex);
        activeTaps().push_back(this);
    }

    ~X11ActiveTap() override {
        {
            std::lock_guard lock(tapsMutex);
            std::erase(activeTaps(), this);
        }
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        wake();
        thread_.join();
        ::close(wake_);
    }

    // Returns once the grabs are in place, so the keys that follow are intercepted.
    std::uint32_t setInterceptedKeys(std::vector<KeyCombo> combos) override {
        std::unique_lock lock(mutex_);
        combos_ = combos;
        pendingCombos_ = std::move(combos);
        const std::uint64_t wanted = applyAndWait(lock);
        return appliedCombos_ >= wanted ? std::uint32_t(combosChangedAt_) : 0;
    }

    // Lets go of every grab of the key code (nothing: takes them back); returns once done.
    void lend(std::optional<unsigned> keycode) {
        std::unique_lock lock(mutex_);
        if (lent_ == keycode) return;
        lent_ = keycode;
        pendingCombos_ = combos_;
        applyAndWait(lock);
    }
    std::optional<unsigned> lent() {
        std::lock_guard lock(mutex_);
        return lent_;
    }

private:
    struct Grab {
        unsigned keycode;
        unsigned state;
    };

    // One grabbed press waiting for the filter's answer.
    struct Decision {
        enum class State { asked, deciding, decided, abandoned };
        State state = State::asked;
        bool swallow = false;
    };

    void wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
    }

    // The generation asked for.
    std::uint64_t applyAndWait(std::unique_lock<std::mutex>& lock) {
        const std::uint64_t wanted = ++requestedCombos_;
        wake();
        changed_.wait(lock, [&] { return appliedCombos_ >= wanted || threadEnded_; });
        return wanted;
    }

    void run() {
        bool reportedBroken = false;
        for (;;) {
            std::optional<std::vector<KeyCombo>> combos;
            std::optional<unsigned> lent;
            std::uint64_t generation = 0;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) break;
                combos = std::exchange(pendingCombos_, std::nullopt);
                lent = lent_;
                generation = requestedCombos_;
            }
            if (combos) {
                // Before the grabs change: a press the new grabs take must
                // count as later, or it would be swallowed without acting.
                const Time changedAt = display_->serverTime();
                applyCombos(*combos, lent);
                if (lent) answerLentKey(*lent);
                {
                    std::lock_guard lock(mutex_);
                    appliedCombos_ = generation;
                    combosChangedAt_ = changedAt;
                }
                changed_.notify_all();
            }
            forgetKeysGoneUp();
            // Requests that wait for the server may have queued events the socket no longer announces.
            XEvent event;
            while (nextQueuedEvent(*display_, event)) handle(event);
            const bool broken = display_->isBroken();
            if (broken && !reportedBroken) {
                reportedBroken = true;
                logDesktop(OsLogType::error, logCategory, "The connection to the X server was lost; the tap receives nothing more");
            }
            pollfd fds[2] = {{wake_, POLLIN, 0}, {broken ? -1 : display_->connectionNumber(), POLLIN, 0}};
            if (::poll(fds, 2, watchingKeysGoneUp() ? keyStateReadingPeriodMs : -1) < 0 && errno != EINTR) break;
            std::uint64_t count = 0;
            [[maybe_unused]] auto read = ::read(wake_, &count, sizeof count);
        }
        ungrabAll();
        {
            std::lock_guard lock(mutex_);
            threadEnded_ = true;
        }
        changed_.notify_all();
    }

    void applyCombos(const std::vector<KeyCombo>& combos, std::optional<unsigned> lent) {
        ungrabAll();
        lentKey_ = lent;
        auto& display = *display_;
        if (!opcode_ && !display.isBroken()) {
            // A key down now that is not ours is the window's.
            const auto down = display.keysDown();
            for (unsigned code = 0; code < windowHolds_.size(); ++code) windowHolds_[code] = down[code] && code != heldKey_;
        }
        auto masks = display.modifierMasks();
        for (const auto& combo : combos) {
            auto keycode = display.keycodeForVirtualKey(combo.keycode);
            if (!keycode) {
                logDesktop(OsLogType::error, logCategory,
                           "Key code " + std::to_string(combo.keycode) + " has no key on this keyboard; it cannot be intercepted");
                continue;
            }
            if (*keycode == lent) continue;
            unsigned state = x11keys::stateForFlags(combo.modifiers, masks);
            X11Display::ErrorTrap trap(display);
            for (unsigned locks : x11keys::lockCombinations(masks)) {
                XGrabKey(display.get(), int(*keycode), state | locks, display.rootWindow(), False, GrabModeAsync, GrabModeSync);
                grabs_.push_back({*keycode, state | locks});
            }
            if (!trap.sync().empty())
                logDesktop(OsLogType::error, logCategory,
                           "Key code " + std::to_string(combo.keycode) + " with modifiers " + std::to_string(combo.modifiers) +
                               " is held by another application; it cannot be intercepted");
        }
        grabHeldKey();
        // Done once the server has it: a key let go is free for another client to grab.
        if (!display.isBroken()) XSync(display.get(), False);
    }

    // A press of the lent key that one of its grabs took before they went
    // waits for its answer with the keyboard frozen (a repeat of a key the
    // focused window holds). Answered before the lend is, so it goes to the
    // window that has the keyboard now, not to the one the holder hands the
    // keyboard on to, past the holder's own grab.
    void answerLentKey(unsigned keycode) {
        const auto isTheKey = [](Display*, XEvent* event, XPointer code) {
            return Bool((event->type == KeyPress || event->type == KeyRelease) &&
                        event->xkey.keycode == *reinterpret_cast<unsigned*>(code));
        };
        XEvent event;
        while (!display_->isBroken() && XCheckIfEvent(display_->get(), &event, isTheKey, reinterpret_cast<XPointer>(&keycode)))
            handle(event);
        if (!display_->isBroken()) XFlush(display_->get());
    }

    void ungrabAll() {
        auto& display = *display_;
        const bool heldKeyGrabbed = std::exchange(heldKeyGrabbed_, false);
        if (display.isBroken()) return grabs_.clear();
        if (heldKeyGrabbed) XUngrabKey(display.get(), int(*heldKey_), AnyModifier, display.rootWindow());
        for (const auto& grab : grabs_) XUngrabKey(display.get(), int(grab.keycode), grab.state, display.rootWindow());
        grabs_.clear();
        XFlush(display.get());
    }

    // A swallowed key is ours until it goes up, whatever the modifiers do
    // meanwhile: its combination's grab no longer matches once one is let
    // go, and its repeats would reach the focused window.
    void holdKey(unsigned keycode) {
        if (heldKey_ != keycode) letHeldKeyGo();
        heldKey_ = keycode;
        grabHeldKey();
    }

    void grabHeldKey() {
        auto& display = *display_;
        if (!heldKey_ || heldKeyGrabbed_ || heldKey_ == lentKey_ || display.isBroken()) return;
        const int keycode = int(*heldKey_);
        bool taken = false;
        {
            X11Display::ErrorTrap trap(display);
            XGrabKey(display.get(), keycode, AnyModifier, display.rootWindow(), False, GrabModeAsync, GrabModeSync);
            taken = trap.sync().empty();
        }
        if (!taken) {
            // Another application grabs it with some modifiers: those presses stay its own.
            X11Display::ErrorTrap trap(display);
            for (int state = 0; state < 256; ++state)
                XGrabKey(display.get(), keycode, state, display.rootWindow(), False, GrabModeAsync, GrabModeSync);
            trap.sync();
        }
        heldKeyGrabbed_ = true;
    }

    void letHeldKeyGo() {
        if (!heldKey_) return;
        const unsigned keycode = *std::exchange(heldKey_, std::nullopt);
        if (!std::exchange(heldKeyGrabbed_, false)) return;
        auto& display = *display_;
        if (display.isBroken()) return;
        // That takes our combinations' grabs of the key with it: they come back.
        X11Display::ErrorTrap trap(display);
        XUngrabKey(display.get(), int(keycode), AnyModifier, display.rootWindow());
        for (const auto& grab : grabs_)
            if (grab.keycode == keycode)
                XGrabKey(display.get(), int(keycode), grab.state, display.rootWindow(), False, GrabModeAsync, GrabModeSync);
        trap.sync();
    }

    void handle(XEvent& event) {
        auto& display = *display_;
        if (event.type == KeyPress || event.type == KeyRelease) return handleGrabbedKey(event.xkey);
        if (!opcode_) return;
        const auto raw = display.rawKeyEvent(event, *opcode_);
        if (!raw) return;
        const bool press = raw->press;
        const unsigned code = raw->keycode;
        const Time time = raw->time;
        const int source = raw->source;
        // Ours still changes what is down: the server's keys did change.
        const bool posted = posted_.take(source, code, press, std::uint32_t(time));
        if (press) keyboard_.press(code, time, posted); else keyboard_.release(code);
        if (!press && code == heldKey_) letHeldKeyGo();

        auto key = display.virtualKeyForKeycode(code);
        if (posted || !key || !x11keys::flagForModifierKey(*key)) return;
        KeyEvent keyEvent;
        keyEvent.type = KeyEventType::flagsChanged;
        keyEvent.keycode = *key;
        keyEvent.flags = keyboard_.flags(display);
        keyEvent.modifierDown = press;
        keyEvent.time = std::uint32_t(time);
        keyEvent.physicalKey = code;
        inform(keyEvent);  // modifier changes are never swallowed
    }

    void handleGrabbedKey(XKeyEvent& xkey) {
        auto& display = *display_;
        const bool press = xkey.type == KeyPress;
        const unsigned code = xkey.keycode;
        auto key = display.virtualKeyForKeycode(code);
        KeyEvent keyEvent;
        if (key) {
            keyEvent.type = press ? KeyEventType::keyDown : KeyEventType::keyUp;
            keyEvent.keycode = *key;
            keyEvent.flags = x11keys::flagsForState(xkey.state, display.modifierMasks());
            keyEvent.time = std::uint32_t(xkey.time);
            keyEvent.physicalKey = code;
        }
        // A stroke we posted goes where it would have gone, unasked.
        if (press && opcode_ && keyboard_.takePostedPress(code, xkey.time)) {
            XAllowEvents(display.get(), ReplayKeyboard, xkey.time);
            XFlush(display.get());
            return;
        }
        // Every grabbed event froze the keyboard. A swallowed key's own
        // auto-repeat is swallowed too, whatever modifiers are held by then;
        // the keyboard is let go at once after each, never kept until the
        // key is up, so every other key goes where it would have gone
        // (typing, the window manager's shortcuts, our other hotkeys). Its
        // release then reaches the focused window, which never had its press.
        if (!press || code == heldKey_) {
            XUngrabKeyboard(display.get(), CurrentTime);
            XFlush(display.get());
            keyEvent.isRepeat = press;
            if (key) inform(keyEvent);
            return;
        }
        // A press that is not the device's own is the auto-repeat of a stroke
        // the focused window holds (passed on, or begun before the key was
        // grabbed): it goes there at once. The filter is not asked: the
        // stroke is the window's, so its action must not fire. Without raw
        // events only the strokes passed on are known.
        const bool fresh = opcode_ ? keyboard_.takeFreshPress(code, xkey.time) : !windowHolds_[code];
        const bool swallow = fresh && (!key || decide(keyEvent));
        if (swallow) {
            XUngrabKeyboard(display.get(), CurrentTime);
            XFlush(display.get());
            holdKey(code);
        } else {
            XAllowEvents(display.get(), ReplayKeyboard, xkey.time);
            if (!opcode_) windowHolds_[code] = true;
        }
        XFlush(display.get());
    }

    // Without raw events the keyboard's state is the only sign that a key the
    // window holds, or a swallowed one, went up; it is read again meanwhile.
    bool watchingKeysGoneUp() const {
        return !opcode_ && (heldKey_ || std::find(windowHolds_.begin(), windowHolds_.end(), true) != windowHolds_.end());
    }

    void forgetKeysGoneUp() {
        if (!watchingKeysGoneUp() || display_->isBroken()) return;
        const auto down = display_->keysDown();
        for (unsigned code = 0; code < windowHolds_.size(); ++code) windowHolds_[code] = windowHolds_[code] && down[code];
        if (heldKey_ && !down[*heldKey_]) letHeldKeyGo();
    }

    // The filter's answer for the event, or false (replay) once the bound has
    // passed; a question not yet taken up by then is withdrawn, so the key
    // never both reaches the window and fires its action.
    bool decide(const KeyEvent& event) {
        const X11PostedKeys::AnswerAwaited awaited;
        auto decision = std::make_shared<Decision>();
        QMetaObject::invokeMethod(
            &receiver_,
            [this, decision, event] {
                {
                    std::lock_guard lock(mutex_);
                    if (decision->state != Decision::State::asked) return;
                    decision->state = Decision::State::deciding;
                }
                const bool swallow = filter_(event);
                {
                    std::lock_guard lock(mutex_);
                    decision->state = Decision::State::decided;
                    decision->swallow = swallow;
                }
                changed_.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, decisionTimeout_, [&] { return decision->state == Decision::State::decided || stopping_; });
        if (decision->state == Decision::State::decided) return decision->swallow;
        if (decision->state == Decision::State::asked) decision->state = Decision::State::abandoned;
        if (stopping_) return false;
        lock.unlock();
        logDesktop(OsLogType::info, logCategory,
                   "The application did not answer within " + std::to_string(decisionTimeout_.count()) + " ms; the key went on to the focused window");
        return false;
    }

    // Hands the event to the filter without waiting for its answer.
    void inform(const KeyEvent& event) {
        QMetaObject::invokeMethod(&receiver_, [this, event] { filter_(event); }, Qt::QueuedConnection);
    }

    std::optional<int> opcode_;
    KeyEventFilter filter_;
    std::chrono::milliseconds decisionTimeout_;
    QObject receiver_;  // on the thread that made the tap: the filter runs there
    std::unique_ptr<X11Display> display_;
    X11PostedKeys::Reader posted_{opcode_ ? display_->xtestKeyboards() : std::nullopt};
    RawKeyboardState keyboard_;
    std::vector<Grab> grabs_;
    // The key whose press was swallowed, until it goes up: its repeats are
    // swallowed too, through a grab of it with any modifiers while that is in place.
    std::optional<unsigned> heldKey_;
    bool heldKeyGrabbed_ = false;
    std::optional<unsigned> lentKey_;  // as last applied
    // Without raw events: keys the focused window holds down.
    std::array<bool, 256> windowHolds_{};
    int wake_ = -1;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<KeyCombo> combos_;  // as last asked for
    std::optional<unsigned> lent_;  // a key code none of them grabs meanwhile
    std::optional<std::vector<KeyCombo>> pendingCombos_;
    std::uint64_t requestedCombos_ = 0;
    std::uint64_t appliedCombos_ = 0;
    Time combosChangedAt_ = CurrentTime;
    bool stopping_ = false;
    bool threadEnded_ = false;
    std::thread thread_;  // last: it uses everything above
};

}  // namespace

bool X11EventTapFactory::displayWithXInput2Available() {
    const auto extensions = X11Display::serverExtensions();
    return extensions && extensions->xinput2;
}

bool X11EventTapFactory::preflightListenEventAccess() { return displayWithXInput2Available(); }

void X11EventTapFactory::lendKey(unsigned xKeycode) {
    std::lock_guard lock(tapsMutex);
    for (X11ActiveTap* tap : activeTaps()) tap->lend(xKeycode);
}

void X11EventTapFactory::takeKeyBack(unsigned xKeycode) {
    std::lock_guard lock(tapsMutex);
    for (X11ActiveTap* tap : activeTaps())
        if (tap->lent() == xKeycode) tap->lend(std::nullopt);
}

std::unique_ptr<EventTap> X11EventTapFactory::createListenOnlyTap(std::uint64_t eventMask, KeyEventHandler handler) {
    auto display = X11Display::open();
    if (!display) return nullptr;
    auto opcode = display->xinput2Opcode();
    if (!opcode) return nullptr;
    auto tap = std::make_unique<X11ListenTap>(std::move(display), *opcode, eventMask, std::move(handler));
    if (!tap->install()) return nullptr;
    return tap;
}

std::unique_ptr<ActiveEventTap> X11EventTapFactory::createActiveTap(KeyEventFilter filter) {
    auto display = X11Display::open();
    if (!display) return nullptr;
    auto opcode = display->xinput2Opcode();
    try {
        return std::make_unique<X11ActiveTap>(std::move(display), opcode, std::move(filter), decisionTimeout_);
    } catch (const std::system_error& error) {
        logDesktop(OsLogType::error, logCategory, std::string("Cannot start the thread that answers intercepted keys: ") + error.what());
        return nullptr;
    }
}

}  // namespace platform::desktop
