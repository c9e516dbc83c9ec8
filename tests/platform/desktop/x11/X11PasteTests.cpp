#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <qcoro/qcorotask.h>

#include "platform/desktop/QtPasteboard.h"
#include "platform/desktop/X11KeyPoster.h"
#include "support/x11/X11TestSupport.h"
#include "velto/core/TextInjector.h"

// Xlib's macros break Qt headers included after it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>
#include <poll.h>

using namespace std::chrono_literals;
using testsupport::eventually;
using testsupport::run;

namespace {

using Clock = std::chrono::steady_clock;

// Another application on a connection and a thread of its own, so that this
// process, the clipboard's owner, answers it while the test waits. It asks
// for the clipboard's text as a toolkit pastes (UTF8_STRING, stamped with the
// time of what made it ask) and reads an incremental answer to its end.
class ClipboardReader {
public:
    // A paste target: its window takes the keyboard focus, and it asks
    // `pasteAfter` after each Control+V it gets. Without: a clipboard
    // manager, which asks when told. With `changeReadAfter` it also reads
    // each new clipboard that long after the change (0: at once; longer: a
    // busy program), stamped with the change's time, as a program enabling
    // its Paste action or a clipboard history does.
    // With `stampsWhenAsking`, that read is stamped with the server's time
    // as it asks instead, as a toolkit without the change's time at hand does.
    explicit ClipboardReader(std::optional<std::chrono::milliseconds> pasteAfter,
                             std::optional<std::chrono::milliseconds> changeReadAfter = std::nullopt, bool stampsWhenAsking = false)
        : pasteAfter_(pasteAfter), changeReadAfter_(changeReadAfter), stampsWhenAsking_(stampsWhenAsking) {
        thread_ = std::thread([this] { serve(); });
    }
    ~ClipboardReader() {
        stop_ = true;
        thread_.join();
    }
    ClipboardReader(const ClipboardReader&) = delete;
    ClipboardReader& operator=(const ClipboardReader&) = delete;

    // Up, and for a paste target holding the keyboard focus.
    bool ready() const { return ready_; }
    // Asks at once, stamped with the current time.
    void readNow() { readNow_ = true; }
    // Whether a request of its own was answered.
    bool answered() {
        std::lock_guard lock(mutex_);
        return !texts_.empty();
    }
    // What each request got, in order ("" when refused).
    std::vector<std::string> texts() {
        std::lock_guard lock(mutex_);
        return texts_;
    }
    // What each request made for a Control+V got.
    std::vector<std::string> pasted() {
        std::lock_guard lock(mutex_);
        return pasted_;
    }

private:
    void serve() {
        display_ = XOpenDisplay(nullptr);
        if (!display_) return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 300, 80, 0, 0, 0);
        XSelectInput(display_, window_, KeyPressMask | PropertyChangeMask | StructureNotifyMask);
        clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
        utf8_ = XInternAtom(display_, "UTF8_STRING", False);
        incr_ = XInternAtom(display_, "INCR", False);
        property_ = XInternAtom(display_, "RAVIK_TEST_PASTE", False);
        int errorBase = 0;
        if (changeReadAfter_ && XFixesQueryExtension(display_, &fixesEventBase_, &errorBase))
            XFixesSelectSelectionInput(display_, window_, clipboard_, XFixesSetSelectionOwnerNotifyMask);
        if (pasteAfter_) {
            XMapWindow(display_, window_);
            next([](const XEvent& event) { return event.type == MapNotify; });
            XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        }
        XSync(display_, False);
        ready_ = true;
        while (!stop_) {
            if (readNow_.exchange(false)) read(CurrentTime);
            if (changeTime_ && Clock::now() >= changeAskAt_) {
                const Time changed = *std::exchange(changeTime_, std::nullopt);
                read(stampsWhenAsking_ ? serverTime() : changed);
            }
            if (keyTime_ && Clock::now() >= askAt_) read(*std::exchange(keyTime_, std::nullopt), true);
            next([](const XEvent&) { return false; }, 5ms);
        }
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }

    void read(Time time, bool forPaste = false) {
        XConvertSelection(display_, clipboard_, utf8_, property_, window_, time);
        std::string text;
        auto notify = next([](const XEvent& event) { return event.type == SelectionNotify; });
        if (notify && notify->xselection.property != None) {
            Atom type = None;
            text = take(&type);
            if (type == incr_) {
                // Deleting the property (take did) asks for each next piece; an empty one ends it.
                text.clear();
                for (;;) {
                    auto piece = next([this](const XEvent& event) {
                        return event.type == PropertyNotify && event.xproperty.atom == property_ && event.xproperty.state == PropertyNewValue;
                    });
                    const std::string bytes = piece ? take(&type) : std::string();
                    if (bytes.empty()) break;
                    text += bytes;
                }
            }
        }
        std::lock_guard lock(mutex_);
        if (forPaste) pasted_.push_back(text);
        texts_.push_back(std::move(text));
    }

    // Appending nothing to a property brings its PropertyNotify, stamped now.
    Time serverTime() {
        XChangeProperty(display_, window_, property_, XA_STRING, 8, PropModeAppend, nullptr, 0);
        auto notify = next([this](const XEvent& event) { return event.type == PropertyNotify && event.xproperty.atom == property_; });
        return notify ? notify->xproperty.time : CurrentTime;
    }

    // The property's bytes, deleting it.
    std::string take(Atom* type) {
        int format = 0;
        unsigned long items = 0, left = 0;
        unsigned char* data = nullptr;
        std::string bytes;
        if (XGetWindowProperty(display_, window_, property_, 0, LONG_MAX / 4, True, AnyPropertyType, type, &format, &items, &left, &data) ==
                Success &&
            data) {
            bytes.assign(reinterpret_cast<const char*>(data), items * std::size_t(format / 8));
            XFree(data);
        }
        return bytes;
    }

    // Handles events until one is wanted or the time is up; a Control+V on
    // the way is noted, to be answered in its time.
    std::optional<XEvent> next(const std::function<bool(const XEvent&)>& wanted, std::chrono::milliseconds within = 10s) {
        const auto end = Clock::now() + within;
        while (Clock::now() < end) {
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == KeyPress && (event.xkey.state & ControlMask) && XLookupKeysym(&event.xkey, 0) == XK_v && pasteAfter_) {
                    keyTime_ = event.xkey.time;
                    askAt_ = Clock::now() + *pasteAfter_;
                }
                if (fixesEventBase_ && event.type == fixesEventBase_ + XFixesSelectionNotify) {
                    changeTime_ = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event).timestamp;
                    changeAskAt_ = Clock::now() + *changeReadAfter_;
                }
                if (wanted(event)) return event;
            }
            pollfd connection{ConnectionNumber(display_), POLLIN, 0};
            poll(&connection, 1, 5);
        }
        return std::nullopt;
    }

    std::optional<std::chrono::milliseconds> pasteAfter_;
    std::optional<std::chrono::milliseconds> changeReadAfter_;
    bool stampsWhenAsking_;
    std::atomic<bool> ready_ = false;
    std::atomic<bool> stop_ = false;
    std::atomic<bool> readNow_ = false;
    std::mutex mutex_;
    std::vector<std::string> texts_;
    std::vector<std::string> pasted_;
    std::thread thread_;
    // The thread's own.
    Display* display_ = nullptr;
    Window window_ = None;
    Atom clipboard_ = None, utf8_ = None, incr_ = None, property_ = None;
    std::optional<Time> keyTime_;
    Clock::time_point askAt_;
    int fixesEventBase_ = 0;
    std::optional<Time> changeTime_;
    Clock::time_point changeAskAt_;
};

// Posts through XTest, then runs `posted`.
class NotingKeyPoster : public platform::desktop::KeyPoster {
public:
    std::function<void()> posted;
    std::optional<platform::desktop::KeyTarget> keyboardTarget() override { return keys_.keyboardTarget(); }
    platform::desktop::PostOutcome postKeyStroke(std::int64_t keycode, std::uint64_t flags, const platform::desktop::KeyTarget& target) override {
        const auto outcome = keys_.postKeyStroke(keycode, flags, target);
        if (posted) posted();
        return outcome;
    }

private:
    platform::desktop::X11KeyPoster keys_;
};

// Another application (xclip) owns the clipboard with the text. xclip's
// process that holds it may claim it only after the one started has ended,
// and the last run's restore left the same text, owned by us.
void ownedElsewhere(platform::desktop::QtPasteboard& pasteboard, const std::string& text) {
    run("xclip", {"-selection", "clipboard", "-i"}, QByteArray::fromStdString(text));
    ASSERT_TRUE(eventually([&] {
        return !QGuiApplication::clipboard()->ownsClipboard() && pasteboard.data(0, "text/plain") == std::optional<std::string>(text);
    }));
}

// What a reader got, short enough for a failure message.
std::string described(const std::vector<std::string>& texts) {
    std::string description;
    for (const std::string& text : texts) description += "\"" + text.substr(0, 24) + "\" (" + std::to_string(text.size()) + " bytes) ";
    return description;
}

}  // namespace

// The target reads the clipboard late (a busy machine, a slow screen reader
// before it), with or without a clipboard manager reading every new owner at
// once: it gets the transcript, and the clipboard has its earlier contents
// back once it has. A transcript larger than the server's largest request
// (16 MB with big requests) goes in pieces (INCR), which the restore must not cut.
TEST(X11Paste, ALateTargetGetsTheTranscriptAndTheEarlierClipboardComesBack) {
    struct Case {
        const char* name;
        std::chrono::milliseconds readAfter;
        bool manager;
        std::string transcript;
    };
    const std::vector<Case> cases{{"late", 500ms, false, "the new transcript"},
                                  {"late, a clipboard manager reading at once", 500ms, true, "the new transcript"},
                                  {"in pieces", 0ms, false, std::string(20 << 20, 'w')}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Another application owns the clipboard.
        platform::desktop::QtPasteboard pasteboard;
        ownedElsewhere(pasteboard, "OLD-CLIP-123");
        ClipboardReader target(c.readAfter);
        ClipboardReader manager(std::nullopt);
        ASSERT_TRUE(eventually([&] { return target.ready() && manager.ready(); }));
        NotingKeyPoster keys;
        if (c.manager) keys.posted = [&] { manager.readNow(); };

        // A bound far beyond any read: only the target's read ends the wait.
        velto::TextInjector injector(pasteboard, keys, 150, 30, 15, {}, 20000);
        auto pasting = injector.paste(c.transcript);
        EXPECT_TRUE(eventually([&] { return pasting.isReady(); }, 15000)) << "the read ended the wait";
        QCoro::waitFor(pasting);
        EXPECT_EQ(run("xclip", {"-selection", "clipboard", "-o"}), "OLD-CLIP-123");
        const std::vector<std::string> transcript{c.transcript};
        EXPECT_TRUE(eventually([&] { return target.answered(); }));
        EXPECT_TRUE(target.texts() == transcript) << described(target.texts());
        if (c.manager) {
            EXPECT_TRUE(eventually([&] { return manager.answered(); }));
            EXPECT_TRUE(manager.texts() == transcript) << described(manager.texts());
        }
    }
}

// Programs that read every new clipboard as it changes, the target itself or
// a clipboard history, read before the target handles the paste stroke: those
// reads leave the transcript in place, and only the target's read for the
// stroke ends the wait. With the keyboard focus following the pointer
// (PointerRoot, as without a window manager), the stroke goes to the window
// under the pointer, and the same holds.
TEST(X11Paste, OnlyTheTargetsReadForThePasteStrokeEndsTheWait) {
    struct Case {
        const char* name;
        std::optional<std::chrono::milliseconds> targetReadsChange;
        std::chrono::milliseconds pasteAfter;
        bool pointerRoot = false;
        bool stampsWhenAsking = false;
    };
    const std::vector<Case> cases{{"the target reads each change at once", 0ms, 300ms},
                                  {"the target is busy: both reads come 300 ms late", 300ms, 300ms},
                                  {"busy, stamping its read of the change as it asks", 300ms, 300ms, false, true},
                                  {"focus at PointerRoot, a history reading every change", std::nullopt, 300ms, true}};
    const std::string transcript = "the new transcript";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::desktop::QtPasteboard pasteboard;
        ownedElsewhere(pasteboard, "OLD-CLIP-123");
        ClipboardReader target(c.pasteAfter, c.targetReadsChange, c.stampsWhenAsking);
        ClipboardReader history(std::nullopt, 0ms);
        ASSERT_TRUE(eventually([&] { return target.ready() && history.ready(); }));
        Display* display = XOpenDisplay(nullptr);
        ASSERT_TRUE(display);
        if (c.pointerRoot) {
            // The target's window is at the top left corner.
            XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 20, 20);
            XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
        }
        XSync(display, False);
        NotingKeyPoster keys;
        // The history also reads right after the stroke, as the target may only later.
        keys.posted = [&] { history.readNow(); };

        velto::TextInjector injector(pasteboard, keys, 150, 30, 15, {}, 20000);
        auto pasting = injector.paste(transcript);
        EXPECT_TRUE(eventually([&] { return pasting.isReady(); }, 15000)) << "the target's read ended the wait";
        QCoro::waitFor(pasting);
        EXPECT_EQ(run("xclip", {"-selection", "clipboard", "-o"}), "OLD-CLIP-123");
        EXPECT_TRUE(eventually([&] { return !target.pasted().empty(); }));
        EXPECT_TRUE(target.pasted() == std::vector<std::string>{transcript}) << described(target.texts());
        if (c.targetReadsChange) {
            EXPECT_TRUE(target.texts().size() > 1) << "the target read a change";
        }
        EXPECT_TRUE(history.texts().size() > 1) << "the history read a change and after the stroke";
        XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
        XCloseDisplay(display);
    }
}
