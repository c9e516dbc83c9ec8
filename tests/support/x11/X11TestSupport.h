#pragma once

#include <QByteArray>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

class QWidget;
struct _XDisplay;

namespace testsupport {

// Runs the event loop until the condition holds; false when it still does not
// after the time given.
bool eventually(const std::function<bool()>& condition, int milliseconds = 5000);
// Runs the event loop for a while.
void settle(int milliseconds);

// Runs a command while the event loop keeps going (this process may have to
// answer the command, as the clipboard owner does); its standard output.
std::string run(const QString& program, const QStringList& arguments, const QByteArray& input = {});
void xdotool(const QStringList& arguments);

// Shows the window at a small size and gives it the keyboard focus; there is no window manager.
void focus(QWidget& window);
// Shows the window and gives it the keyboard focus (the server's input focus,
// whatever manages the windows); its size stays.
void activate(QWidget& window);

// The server's key repeat, as a desktop sets it: `perSecond` repeats a
// second once a key is held for the delay.
void setKeyRepeat(int delayMilliseconds, int perSecond);
// A key (an X key symbol) held down through XTest from now until let go, or
// the object goes.
class KeyHeldDown {
public:
    explicit KeyHeldDown(unsigned long keysym);
    ~KeyHeldDown();
    KeyHeldDown(const KeyHeldDown&) = delete;
    KeyHeldDown& operator=(const KeyHeldDown&) = delete;

    // False when the keyboard has no key for the symbol.
    bool down() const { return code_ != 0; }
    void letGo();

private:
    _XDisplay* display_;
    unsigned code_ = 0;
};

// A user's keys: through a keyboard device of the server's own (not XTest's,
// as a real keyboard's come), or through XTest on a connection of its own (as
// an on-screen keyboard's or a test driver's come). Each key change has
// reached the server when the call returns.
class UserKeys {
public:
    explicit UserKeys(bool throughKeyboardDevice);
    ~UserKeys();
    UserKeys(const UserKeys&) = delete;
    UserKeys& operator=(const UserKeys&) = delete;

    // False when the server has no keyboard device but XTest's.
    bool ready() const;
    void press(unsigned long keysym);
    void release(unsigned long keysym);

private:
    void send(unsigned long keysym, bool press);

    _XDisplay* display_;
    void* device_ = nullptr;  // the XInput device, when through one
    bool throughDevice_;
};

// Whether the server has the key that gives the symbol (an X key symbol) down.
bool keyIsDown(unsigned long keysym);
// Turns Caps Lock's lock off, whatever turned it on.
void unlockCapsLock();

// The key that gives the symbol (an X key symbol) gives another, or none (0),
// while the object lives, as xmodmap or a switch of layout does; its own
// symbols come back after.
class KeyRemapped {
public:
    KeyRemapped(unsigned long keysym, unsigned long becomes);
    ~KeyRemapped();
    KeyRemapped(const KeyRemapped&) = delete;
    KeyRemapped& operator=(const KeyRemapped&) = delete;

    // False when the keyboard has no key for the symbol.
    bool remapped() const { return !own_.empty(); }

private:
    _XDisplay* display_;
    unsigned code_ = 0;
    std::vector<unsigned long> own_;
};

// Holds the key (an X key symbol) down through XTest for the time given, the
// event loop running (a modal window the key opens runs its own, and the rest
// goes on there), then lets it go. `released` runs once the release has had
// time to go through, in the loop running then (to answer a window the key
// opened).
void holdKeyDown(unsigned long keysym, int milliseconds, const std::function<void()>& released = {});
// Presses the key and lets it go.
void tapKey(unsigned long keysym);

// One step of keys played through XTest: a key (an X key symbol) goes down
// or up once `after` milliseconds have passed since the step before.
struct KeyStep {
    unsigned long keysym = 0;
    bool down = true;
    int after = 0;
};
// Plays the steps on a thread of its own from when it is made, so the times
// hold whatever the event loop here is doing; it waits for the last as it goes.
class KeyPlayer {
public:
    explicit KeyPlayer(std::vector<KeyStep> steps);
    ~KeyPlayer();
    KeyPlayer(const KeyPlayer&) = delete;
    KeyPlayer& operator=(const KeyPlayer&) = delete;

    bool played() const { return played_; }

private:
    std::atomic<bool> played_ = false;
    std::thread thread_;
};
// Plays the steps while the event loop runs here, as the keys are handled;
// returns once the last has gone.
void playKeys(std::vector<KeyStep> steps);
// The key typed: down, then up after 30 milliseconds.
std::vector<KeyStep> typing(unsigned long keysym, int after);

// Clicks the widget's middle with the pointer, through XTest.
void click(QWidget& widget);

// Openbox on the test's display while it lives, as a desktop has a window
// manager: it frames, places and moves windows.
class WindowManager {
public:
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Waits until it has taken the display and frames new windows.
    bool running();

private:
    QProcess process_;
};

// A window of another application: a plain X window on a connection of its
// own, shown while the object lives, that counts the keys it gets.
class OtherApplication {
public:
    explicit OtherApplication(QPoint at = {100, 100});
    ~OtherApplication();
    OtherApplication(const OtherApplication&) = delete;
    OtherApplication& operator=(const OtherApplication&) = delete;

    // Gives it the keyboard once it shows; false when it never showed.
    bool focus();
    // Clicks its middle with the pointer, as a user moving to it does.
    void click();
    // Whether it has the keyboard.
    bool focused();
    // The key presses it got since it was last asked.
    int presses();
    // The same, as the key symbols the keys type unshifted.
    std::vector<unsigned long> pressedKeys();

private:
    _XDisplay* display_;
    unsigned long window_ = 0;
};

// A text field of another application (a program of its own, so that a
// paste reaches it as it reaches any other application's), which has the
// keyboard focus once it is ready.
class OtherApplicationField {
public:
    // "--reads-changes": it also reads the clipboard a moment after every change.
    explicit OtherApplicationField(const QStringList& arguments = {});
    ~OtherApplicationField();
    OtherApplicationField(const OtherApplicationField&) = delete;
    OtherApplicationField& operator=(const OtherApplicationField&) = delete;

    // Waits until it shows and has the keyboard; false when it never did.
    bool ready();
    // Its text, as it last told.
    std::string text();
    void clear();
    // What it read of the clipboard as it changed, in order.
    std::vector<std::string> changeReads();

private:
    void readLines();

    QProcess process_;
    unsigned long window_ = 0;
    std::string text_;
    bool clearing_ = false;
    std::vector<std::string> changeReads_;
};

// Another client's passive grab of a key on the root window, with any
// modifiers, while the object lives: as a window manager takes its shortcuts.
class RootKeyGrab {
public:
    explicit RootKeyGrab(unsigned long keysym);
    ~RootKeyGrab();
    RootKeyGrab(const RootKeyGrab&) = delete;
    RootKeyGrab& operator=(const RootKeyGrab&) = delete;

    // The presses it got since it was last asked.
    int presses();

private:
    _XDisplay* display_;
    unsigned code_ = 0;
};

// Whether the window manager has put a frame around the window.
bool framed(QWidget& window);
// Where the window's top-left corner is on the screen, as the X server has it
// (not Qt's idea of it).
QPoint screenPosition(QWidget& window);

}  // namespace testsupport
