#include "support/x11/X11TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <string_view>

// Xlib's macros (Bool, Status) break Qt headers included after it.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XTest.h>

namespace testsupport {

namespace {

// Long enough for the events of a release to go through an accessibility bridge.
constexpr int afterRelease = 400;
// A click as a hand makes it: the window manager acts on the press (focuses
// the window) before the release comes.
constexpr int clickLength = 60;

}  // namespace

bool eventually(const std::function<bool()>& condition, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

void settle(int milliseconds) {
    eventually([] { return false; }, milliseconds);
}

std::string run(const QString& program, const QStringList& arguments, const QByteArray& input) {
    QProcess process;
    process.start(program, arguments);
    if (!input.isNull()) {
        process.write(input);
        process.closeWriteChannel();
    }
    EXPECT_TRUE(eventually([&] { return process.state() == QProcess::NotRunning; })) << program.toStdString();
    return process.readAllStandardOutput().toStdString();
}

void xdotool(const QStringList& arguments) {
    run("xdotool", arguments);
}

void focus(QWidget& window) {
    window.resize(300, 80);
    activate(window);
}

namespace {

// Gives the window the server's input focus once it shows: false when it never showed.
bool focusOnceViewable(Display* display, Window window) {
    const bool viewable = eventually([&] {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
    });
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    return viewable;
}

}  // namespace

void activate(QWidget& window) {
    window.show();
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const bool viewable = focusOnceViewable(display, window.winId());
    XCloseDisplay(display);
    ASSERT_TRUE(viewable);
    ASSERT_TRUE(eventually([&] { return QApplication::focusWidget() != nullptr || window.isActiveWindow(); }));
}

void setKeyRepeat(int delayMilliseconds, int perSecond) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XAutoRepeatOn(display);
    XkbSetAutoRepeatRate(display, XkbUseCoreKbd, unsigned(delayMilliseconds), unsigned(1000 / perSecond));
    XSync(display, False);
    XCloseDisplay(display);
}

KeyHeldDown::KeyHeldDown(unsigned long keysym) : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    code_ = XKeysymToKeycode(display_, keysym);
    if (code_ == 0) return;
    XTestFakeKeyEvent(display_, code_, True, CurrentTime);
    XFlush(display_);
}

KeyHeldDown::~KeyHeldDown() {
    letGo();
    if (display_) XCloseDisplay(display_);
}

void KeyHeldDown::letGo() {
    if (!down()) return;
    XTestFakeKeyEvent(display_, code_, False, CurrentTime);
    XFlush(display_);
    code_ = 0;
}

UserKeys::UserKeys(bool throughKeyboardDevice) : display_(XOpenDisplay(nullptr)), throughDevice_(throughKeyboardDevice) {
    if (!display_ || !throughDevice_) return;
    int count = 0;
    XDeviceInfo* devices = XListInputDevices(display_, &count);
    for (int i = 0; i < count && !device_; ++i)
        if (devices[i].use == IsXExtensionKeyboard && std::string_view(devices[i].name).find("XTEST") == std::string_view::npos)
            device_ = XOpenDevice(display_, devices[i].id);
    if (devices) XFreeDeviceList(devices);
}

UserKeys::~UserKeys() {
    if (!display_) return;
    if (device_) XCloseDevice(display_, static_cast<XDevice*>(device_));
    XCloseDisplay(display_);
}

bool UserKeys::ready() const {
    return display_ && (!throughDevice_ || device_);
}

void UserKeys::press(unsigned long keysym) {
    send(keysym, true);
}

void UserKeys::release(unsigned long keysym) {
    send(keysym, false);
}

void UserKeys::send(unsigned long keysym, bool press) {
    if (!ready()) return;
    const unsigned code = XKeysymToKeycode(display_, keysym);
    if (device_)
        XTestFakeDeviceKeyEvent(display_, static_cast<XDevice*>(device_), code, press, nullptr, 0, CurrentTime);
    else
        XTestFakeKeyEvent(display_, code, press, CurrentTime);
    XSync(display_, False);
}

bool keyIsDown(unsigned long keysym) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const unsigned code = XKeysymToKeycode(display, keysym);
    char keys[32] = {};
    XQueryKeymap(display, keys);
    XCloseDisplay(display);
    return code != 0 && (keys[code / 8] & (1 << (code % 8)));
}

void unlockCapsLock() {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XkbLockModifiers(display, XkbUseCoreKbd, LockMask, 0);
    XSync(display, False);
    XCloseDisplay(display);
}

KeyRemapped::KeyRemapped(unsigned long keysym, unsigned long becomes) : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    code_ = XKeysymToKeycode(display_, keysym);
    if (code_ == 0) return;
    int perKeycode = 0;
    KeySym* own = XGetKeyboardMapping(display_, KeyCode(code_), 1, &perKeycode);
    if (!own) return;
    own_.assign(own, own + perKeycode);
    XFree(own);
    std::vector<KeySym> other(own_.size(), NoSymbol);
    other[0] = becomes;
    XChangeKeyboardMapping(display_, int(code_), int(other.size()), other.data(), 1);
    XSync(display_, False);
}

KeyRemapped::~KeyRemapped() {
    if (!display_) return;
    if (remapped()) {
        XChangeKeyboardMapping(display_, int(code_), int(own_.size()), own_.data(), 1);
        XSync(display_, False);
    }
    XCloseDisplay(display_);
}

void holdKeyDown(unsigned long keysym, int milliseconds, const std::function<void()>& released) {
    KeyHeldDown key(keysym);
    ASSERT_TRUE(key.down()) << "the keyboard has no key for " << keysym;
    // Timers: they fire in whatever loop runs then, a modal window's too.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, [&] {
        key.letGo();
        QTimer::singleShot(afterRelease, &loop, [&] {
            if (released) released();
            loop.quit();
        });
    });
    loop.exec();
}

void tapKey(unsigned long keysym) {
    holdKeyDown(keysym, 30);
}

KeyPlayer::KeyPlayer(std::vector<KeyStep> steps)
    : thread_([this, steps = std::move(steps)] {
          if (Display* display = XOpenDisplay(nullptr)) {
              for (const KeyStep& step : steps) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(step.after));
                  if (const KeyCode code = XKeysymToKeycode(display, step.keysym)) XTestFakeKeyEvent(display, code, step.down, CurrentTime);
                  XFlush(display);
              }
              XSync(display, False);
              XCloseDisplay(display);
          }
          played_ = true;
      }) {}

KeyPlayer::~KeyPlayer() {
    thread_.join();
}

void playKeys(std::vector<KeyStep> steps) {
    KeyPlayer player(std::move(steps));
    eventually([&] { return player.played(); }, 60'000);
}

std::vector<KeyStep> typing(unsigned long keysym, int after) {
    return {{keysym, true, after}, {keysym, false, 30}};
}

void click(QWidget& widget) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // Through its window: asking the server of a child widget would make it a window of its own.
    const QPoint middle = screenPosition(*widget.window()) + widget.mapTo(widget.window(), widget.rect().center());
    XTestFakeMotionEvent(display, -1, middle.x(), middle.y(), CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    settle(clickLength);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
}

WindowManager::WindowManager() {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start("openbox", {"--sm-disable"});
}

WindowManager::~WindowManager() {
    process_.terminate();
    if (!process_.waitForFinished(5000)) process_.kill();
    process_.waitForFinished(5000);
}

namespace {

Window parentOf(Display* display, Window window) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    const bool queried = XQueryTree(display, window, &root, &parent, &children, &count);
    if (children) XFree(children);
    return queried ? parent : 0;
}

}  // namespace

bool WindowManager::running() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const Window root = DefaultRootWindow(display);
    // Its process number on the root window says this openbox has taken the display.
    const Atom pid = XInternAtom(display, "_OPENBOX_PID", False);
    const bool annexed = eventually(
        [&] {
            if (process_.state() != QProcess::Running) return false;
            Atom type = None;
            int format = 0;
            unsigned long count = 0, remaining = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty(display, root, pid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining, &data);
            const bool named = data && count == 1 && *reinterpret_cast<const unsigned long*>(data) == (unsigned long)process_.processId();
            if (data) XFree(data);
            return named;
        },
        10000);
    // A window mapped while it still starts up may never be framed: it runs
    // once it frames a probe window (mapped again until it does).
    bool frames = false;
    if (annexed) {
        const Window probe = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
        for (int attempt = 0; attempt < 20 && !frames; ++attempt) {
            XMapWindow(display, probe);
            XSync(display, False);
            frames = eventually(
                [&] {
                    const Window parent = parentOf(display, probe);
                    return parent != 0 && parent != root;
                },
                500);
            if (!frames) XUnmapWindow(display, probe);
        }
        XDestroyWindow(display, probe);
    }
    XCloseDisplay(display);
    return frames;
}

OtherApplicationField::OtherApplicationField(const QStringList& arguments) {
    process_.start(PASTE_TARGET, arguments);
}

OtherApplicationField::~OtherApplicationField() {
    process_.kill();
    process_.waitForFinished(5000);
}

bool OtherApplicationField::ready() {
    return eventually([&] {
        readLines();
        return window_ != 0;
    }, 10000);
}

std::string OtherApplicationField::text() {
    readLines();
    return clearing_ ? std::string() : text_;
}

void OtherApplicationField::clear() {
    readLines();
    if (text_.empty()) return;
    // Until it tells the empty text, what it told before is gone.
    clearing_ = true;
    process_.write("clear\n");
}

std::vector<std::string> OtherApplicationField::changeReads() {
    readLines();
    return changeReads_;
}

void OtherApplicationField::readLines() {
    while (process_.canReadLine()) {
        const std::string line = process_.readLine().toStdString();
        const std::string_view content = std::string_view(line).substr(0, line.find_last_not_of('\n') + 1);
        if (content.starts_with("ready ")) window_ = std::stoul(std::string(content.substr(6)));
        if (content.starts_with("read")) changeReads_.emplace_back(content.size() > 5 ? content.substr(5) : std::string_view());
        if (content.starts_with("text")) {
            text_ = content.size() > 5 ? std::string(content.substr(5)) : std::string();
            if (text_.empty()) clearing_ = false;
        }
    }
}

OtherApplication::OtherApplication(QPoint at) : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), at.x(), at.y(), 400, 300, 0, 0, 0);
    XSelectInput(display_, window_, KeyPressMask);
    XMapWindow(display_, window_);
    XSync(display_, False);
}

OtherApplication::~OtherApplication() {
    if (!display_) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

bool OtherApplication::focus() {
    return display_ && focusOnceViewable(display_, window_);
}

void OtherApplication::click() {
    ASSERT_NE(display_, nullptr);
    // Once the window manager has framed and shown it.
    ASSERT_TRUE(eventually([&] {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display_, window_, &attributes) && attributes.map_state == IsViewable;
    }));
    int x = 0, y = 0;
    Window child = 0;
    // Where the window manager put it.
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 200, 150, &x, &y, &child);
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XSync(display_, False);
    settle(clickLength);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
}

bool OtherApplication::focused() {
    if (!display_) return false;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus == window_;
}

int OtherApplication::presses() {
    return int(pressedKeys().size());
}

std::vector<unsigned long> OtherApplication::pressedKeys() {
    std::vector<unsigned long> keys;
    if (!display_) return keys;
    XSync(display_, False);
    while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == KeyPress) keys.push_back(XLookupKeysym(&event.xkey, 0));
    }
    return keys;
}

RootKeyGrab::RootKeyGrab(unsigned long keysym) : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    code_ = XKeysymToKeycode(display_, keysym);
    if (code_ != 0) XGrabKey(display_, int(code_), AnyModifier, DefaultRootWindow(display_), False, GrabModeAsync, GrabModeAsync);
    XSync(display_, False);
}

RootKeyGrab::~RootKeyGrab() {
    if (!display_) return;
    if (code_ != 0) XUngrabKey(display_, int(code_), AnyModifier, DefaultRootWindow(display_));
    XCloseDisplay(display_);
}

int RootKeyGrab::presses() {
    int count = 0;
    if (!display_) return count;
    XSync(display_, False);
    while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == KeyPress) ++count;
    }
    return count;
}

bool framed(QWidget& window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const Window parent = parentOf(display, window.winId());
    const bool inFrame = parent != 0 && parent != DefaultRootWindow(display);
    XCloseDisplay(display);
    return inFrame;
}

QPoint screenPosition(QWidget& window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return {};
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window.winId(), DefaultRootWindow(display), 0, 0, &x, &y, &child);
    XCloseDisplay(display);
    return {x, y};
}

}  // namespace testsupport
