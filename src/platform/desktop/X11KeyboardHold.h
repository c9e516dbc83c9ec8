#pragma once

#include <QObject>
#include <cstdint>
#include <memory>
#include <vector>

class QEventLoop;

namespace platform::desktop {

// Keeps the rest of one key from the other applications: a key that acted on
// a window of ours which then left would otherwise repeat into whichever
// window takes the keyboard. Only that key code is held, and only while it is
// down: a passive grab of it (any modifiers) takes each of its repeats, and
// the keyboard is let go at once after each, so the grab is never active when
// another key comes: every other key goes where it would have gone, to the
// focused window or to whoever grabs it (a window manager's shortcut, our
// own hotkeys). The hold ends at the key's release. Our own hotkey grabs of
// the key step aside meanwhile. It works on an X connection and thread of its
// own, so the keyboard never waits on the main thread. Nothing off X11. Main
// thread only.
class X11KeyboardHold : public QObject {
public:
    explicit X11KeyboardHold(QObject* parent = nullptr);
    ~X11KeyboardHold() override;
    X11KeyboardHold(const X11KeyboardHold&) = delete;
    X11KeyboardHold& operator=(const X11KeyboardHold&) = delete;

    // Opens its connection and starts its thread ahead of the first hold,
    // which then costs no more than any other: the keyboard goes back once
    // the key is held.
    void prepare();
    // Holds the last of the keys (X key codes, in the order they were
    // pressed) that repeats, if it is down: X repeats only the key pressed
    // last, modifiers aside. Returns once its grab is in place, so the
    // keyboard may be handed on at once: whether it holds that key.
    bool hold(const std::vector<unsigned>& keycodes);
    // Whether the key of the last hold() that held one is still held.
    bool holding() const { return ended_ < held_; }
    // Returns once that key is up; the event loop runs meanwhile.
    void waitWhileHolding();

private:
    class Worker;

    std::unique_ptr<Worker> worker_;  // from the first hold, or prepare(), on X11
    std::uint64_t asked_ = 0;         // holds asked for
    std::uint64_t held_ = 0;          // the last of them that held a key
    std::uint64_t ended_ = 0;         // of those, the ones over
    QEventLoop* waiting_ = nullptr;
};

}  // namespace platform::desktop
