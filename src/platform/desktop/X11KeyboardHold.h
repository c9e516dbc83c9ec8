#pragma once

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <chrono>

class QEventLoop;
struct _XDisplay;

namespace platform::desktop {

// Keeps the keyboard from the other applications while a key is down. A
// window of ours that a key closes hands the keyboard on at once, and X would
// send the rest of that key, its repeats, to whichever application's window
// takes it. While it holds, the keyboard is grabbed on the application's own
// connection and what is typed reaches no one; it lets go as soon as no key
// but a modifier is down, and after `longest` in any case, so that a key
// stuck down cannot keep the keyboard. Nothing off X11. Main thread only;
// installed on the application (installNativeEventFilter), it sees the keys go
// up while it holds.
class X11KeyboardHold : public QObject, public QAbstractNativeEventFilter {
public:
    static constexpr std::chrono::milliseconds longest{10'000};

    explicit X11KeyboardHold(QObject* parent = nullptr);
    ~X11KeyboardHold() override;
    X11KeyboardHold(const X11KeyboardHold&) = delete;
    X11KeyboardHold& operator=(const X11KeyboardHold&) = delete;

    // Holds the keyboard if a key other than a modifier is down now.
    void holdWhileKeysDown();
    // The same, returning once it lets go; the event loop runs meanwhile.
    void waitWhileKeysDown();
    bool holding() const { return display_ != nullptr; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    static bool keyDown(_XDisplay* display);
    void letGoOnceKeysAreUp();
    void letGo();

    _XDisplay* display_ = nullptr;  // the application's, while holding
    unsigned long root_ = 0;        // the window the grab reports keys on
    QTimer check_;                  // for a key that goes up unseen, and the limit
    QElapsedTimer held_;
    QEventLoop* waiting_ = nullptr;
};

}  // namespace platform::desktop
