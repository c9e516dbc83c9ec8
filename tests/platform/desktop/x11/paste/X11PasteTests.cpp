#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <atomic>
#include <chrono>
#include <algorithm>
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

// How a program that reads every new clipboard reads it: `after` the change
// (0: at once; longer: a busy program), stamping its requests with the
// change's time (idle, as it reads the change's event), with the server's
// time as it asks (a toolkit without the change's time at hand), with the
// time of the paste stroke's key (it read that event before it came to the
// change: busy, stopped, or reading a moment after the change), or with
// CurrentTime. It asks for the text alone, or first for the formats and for
// HTML, 15 and 30 ms apart.
struct ChangeReads {
    enum class Stamp { change, asking, strokeKey, current };
    std::chrono::milliseconds after{0};
    Stamp stamp = Stamp::change;
    bool severalFormats = false;
};

// Another application on a connection and a thread of its own, so that this
// process, the clipboard's owner, answers it while the test waits. It asks
// for the clipboard's text as a toolkit pastes (UTF8_STRING, stamped with the
// time of what made it ask) and reads an incremental answer to its end.
class ClipboardReader {
public:
    // A paste target: its window takes the keyboard focus, and it asks
    // `pasteAfter` after each Control+V it gets. Without: a clipboard
    // manager, which asks when told. With `changeReads` it also reads every
    // new clipboard, as a program enabling its Paste action or a clipboard
    // history does.
    explicit ClipboardReader(std::optional<std::chrono::milliseconds> pasteAfter, std::optional<ChangeReads> changeReads = std::nullopt)
        : pasteAfter_(pasteAfter), changeReads_(changeReads) {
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
    // Whether a request of its own for the text was answered.
    bool answered() {
        std::lock_guard lock(mutex_);
        return !texts_.empty();
    }
    // What each request for the text got, in order ("" when refused).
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
    struct Step {
        Atom format;
        Clock::time_point at;
    };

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
        if (changeReads_ && XFixesQueryExtension(display_, &fixesEventBase_, &errorBase))
            XFixesSelectSelectionInput(display_, window_, clipboard_, XFixesSetSelectionOwnerNotifyMask);
        if (pasteAfter_) {
            XMapWindow(display_, window_);
            next([](const XEvent& event) { return event.type == MapNotify; });
            XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        }
        XSync(display_, False);
        ready_ = true;
        while (!stop_) {
            if (readNow_.exchange(false)) read(CurrentTime, utf8_);
            while (!changeSteps_.empty() && Clock::now() >= changeSteps_.front().at &&
                   (changeReads_->stamp != ChangeReads::Stamp::strokeKey || keyTime_)) {
                const Step step = changeSteps_.front();
                changeSteps_.erase(changeSteps_.begin());
                read(changeStamp(), step.format);
            }
            if (keyTime_ && Clock::now() >= askAt_ && changeSteps_.empty()) read(*std::exchange(keyTime_, std::nullopt), utf8_, true);
            next([](const XEvent&) { return false; }, 5ms);
        }
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }

    Time changeStamp() {
        switch (changeReads_->stamp) {
            case ChangeReads::Stamp::change:
                return changeTime_;
            case ChangeReads::Stamp::asking:
                return serverTime();
            case ChangeReads::Stamp::strokeKey:
                return keyTime_.value_or(CurrentTime);
            case ChangeReads::Stamp::current:
                break;
        }
        return CurrentTime;
    }

    void read(Time time, Atom format, bool forPaste = false) {
        XConvertSelection(display_, clipboard_, format, property_, window_, time);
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
        if (format != utf8_) return;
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

    // Handles events until one is wanted or the time is up; a Control+V or
    // a new clipboard on the way is noted, to be answered in its time.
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
                    const auto& change = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
                    // Emptied, the clipboard has nothing to read.
                    if (change.owner != None) noteChange(change.timestamp);
                }
                if (wanted(event)) return event;
            }
            pollfd connection{ConnectionNumber(display_), POLLIN, 0};
            poll(&connection, 1, 5);
        }
        return std::nullopt;
    }

    void noteChange(Time time) {
        changeTime_ = time;
        const auto at = Clock::now() + changeReads_->after;
        changeSteps_.clear();
        if (changeReads_->severalFormats)
            changeSteps_ = {{XInternAtom(display_, "TARGETS", False), at}, {XInternAtom(display_, "text/html", False), at + 15ms}, {utf8_, at + 45ms}};
        else
            changeSteps_ = {{utf8_, at}};
    }

    std::optional<std::chrono::milliseconds> pasteAfter_;
    std::optional<ChangeReads> changeReads_;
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
    Time changeTime_ = CurrentTime;
    std::vector<Step> changeSteps_;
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
// back after. A transcript larger than the server's largest request (16 MB
// with big requests) goes in pieces (INCR), which the restore must not cut.
// Nothing tells the target's only read from one made for the clipboard's
// change here (no field shows the text): the bound ends the wait.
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

        velto::TextInjector injector(pasteboard, keys, 150, 30, 15, {}, 3000);
        auto pasting = injector.paste(c.transcript);
        EXPECT_TRUE(eventually([&] { return pasting.isReady(); }, 15000));
        EXPECT_TRUE(QCoro::waitFor(pasting));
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

// A target that reads every new clipboard reads it before the paste, however
// late and however stamped, and a clipboard history reads each change and
// right after the stroke: none of those reads brings the earlier clipboard
// back, and the target's paste gets the transcript. With the keyboard focus
// following the pointer (PointerRoot, as without a window manager), the
// stroke goes to the window under the pointer, and the same holds. Nothing
// tells the paste's read from the others here (no field shows the text): the
// bound ends the wait.
TEST(X11Paste, ReadsForTheClipboardsChangeLeaveTheTranscriptInPlace) {
    using Stamp = ChangeReads::Stamp;
    struct Case {
        const char* name;
        ChangeReads targetReads;
        std::chrono::milliseconds pasteAfter;
        bool pointerRoot = false;
    };
    const std::vector<Case> cases{
        {"the target reads each change at once", {0ms, Stamp::change}, 300ms},
        {"the target is busy: both reads come 300 ms late", {300ms, Stamp::change}, 300ms},
        {"busy, stamping its read of the change as it asks", {300ms, Stamp::asking}, 300ms},
        {"its read of the change carries the stroke's time, the paste's 100 ms later", {0ms, Stamp::strokeKey}, 100ms},
        {"its read of the change carries the stroke's time, the paste's 500 ms later", {0ms, Stamp::strokeKey}, 500ms},
        {"several formats 15-30 ms apart, stamped CurrentTime", {0ms, Stamp::current, true}, 300ms},
        {"several formats, stamped as it asks", {0ms, Stamp::asking, true}, 300ms},
        {"focus at PointerRoot", {0ms, Stamp::change}, 300ms, true},
    };
    const std::string transcript = "the new transcript";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::desktop::QtPasteboard pasteboard;
        ownedElsewhere(pasteboard, "OLD-CLIP-123");
        ClipboardReader target(c.pasteAfter, c.targetReads);
        ClipboardReader history(std::nullopt, ChangeReads{});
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

        // A bound well after every read.
        velto::TextInjector injector(pasteboard, keys, 150, 30, 15, {}, 4000);
        auto pasting = injector.paste(transcript);
        EXPECT_TRUE(eventually([&] { return pasting.isReady(); }, 15000));
        EXPECT_TRUE(QCoro::waitFor(pasting));
        EXPECT_EQ(run("xclip", {"-selection", "clipboard", "-o"}), "OLD-CLIP-123");
        EXPECT_TRUE(eventually([&] { return !target.pasted().empty(); }));
        EXPECT_TRUE(target.pasted() == std::vector<std::string>{transcript}) << described(target.texts());
        EXPECT_TRUE(target.texts().size() > 1) << "the target read a change";
        EXPECT_TRUE(history.texts().size() > 1) << "the history read a change and after the stroke";
        XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
        XCloseDisplay(display);
    }
}

namespace {

// An assistive technology listening to every key synchronously, as a screen
// reader does, answering each `answerAfter` late: the toolkit's bridge holds
// each key back until it has the answer.
class KeyListener {
public:
    explicit KeyListener(int answerAfter) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments{"--keys", "0"};
        if (answerAfter > 0) arguments << "--slow" << QString::number(answerAfter);
        process_.start(ATSPI_LISTENER, arguments);
        listening_ = process_.waitForStarted(5000) && eventually([this] { return (output_ += process_.readAllStandardOutput()).contains("listening"); }, 10000);
    }
    ~KeyListener() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
    bool listening() const { return listening_; }

private:
    QProcess process_;
    QByteArray output_;
    bool listening_ = false;
};

}  // namespace

// A text field of another program, with the desktop's assistive technologies
// on: plain, or reading the clipboard one turn of its event loop after every
// change (to keep its Paste action up to date) while a screen reader holds
// each key back, so that its read of the change comes after the stroke with
// the stroke's time and its paste's read comes later still. The field gets
// the transcript, never the earlier clipboard, which is back once the field
// shows the transcript, long before the bound.
TEST(X11Paste, AFieldGetsTheTranscriptAndTheEarlierClipboardComesBackOnceItShowsIt) {
    struct Case {
        const char* name;
        bool readsChanges;
        std::optional<int> listenerAnswersAfter;
    };
    const std::vector<Case> cases{{"a plain field", false, std::nullopt},
                                  {"a field reading each change, a screen reader answering at once", true, 0},
                                  {"a field reading each change, a screen reader answering after 100 ms", true, 100}};
    const std::string transcript = "hello wörld";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<KeyListener> listener;
        if (c.listenerAnswersAfter) {
            listener.emplace(*c.listenerAnswersAfter);
            ASSERT_TRUE(listener->listening());
        }
        testsupport::OtherApplicationField field(c.readsChanges ? QStringList{"--reads-changes"} : QStringList{});
        ASSERT_TRUE(field.ready());
        platform::desktop::QtPasteboard pasteboard;
        ownedElsewhere(pasteboard, "OLD-CLIP-123");
        platform::desktop::X11KeyPoster keys;

        velto::TextInjector injector(pasteboard, keys, 150, 30, 15, {}, 20000);
        auto pasting = injector.paste(transcript);
        EXPECT_TRUE(eventually([&] { return pasting.isReady(); }, 15000)) << "the field's text ended the wait";
        EXPECT_TRUE(QCoro::waitFor(pasting));
        EXPECT_TRUE(eventually([&] { return !field.text().empty(); }));
        EXPECT_EQ(field.text(), transcript);
        EXPECT_EQ(run("xclip", {"-selection", "clipboard", "-o"}), "OLD-CLIP-123");
        if (c.readsChanges) {
            EXPECT_TRUE(eventually([&] { return !field.changeReads().empty(); }));
            const auto reads = field.changeReads();
            EXPECT_NE(std::find(reads.begin(), reads.end(), transcript), reads.end()) << "it read the change";
        }
    }
}
