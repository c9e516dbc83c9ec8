#pragma once

#include <QObject>
#include <chrono>
#include <cstdint>
#include <memory>

class QEventLoop;

namespace platform::desktop {

// Keeps the rest of one key from the other applications: a key that acted on
// a window of ours which then left would otherwise repeat into whichever
// window takes the keyboard. Only that key code is held, and only while it is
// down: a passive grab of it (any modifiers) takes its repeats, the keyboard
// frozen after each event the grab reports so each is decided alone, and any
// other key the grab reports goes on where it was going. The hold ends at the
// key's release, at the first press of another key that repeats (X then stops
// repeating the first), or after `longest`. Our own hotkey grabs of the key
// step aside meanwhile. It works on an X connection and thread of its own, so
// the keyboard never waits on the main thread. Nothing off X11. Main thread only.
class X11KeyboardHold : public QObject {
public:
    static constexpr std::chrono::milliseconds longest{10'000};

    explicit X11KeyboardHold(QObject* parent = nullptr);
    ~X11KeyboardHold() override;
    X11KeyboardHold(const X11KeyboardHold&) = delete;
    X11KeyboardHold& operator=(const X11KeyboardHold&) = delete;

    // Holds the key (an X key code) if it is down; returns at once.
    void hold(unsigned keycode);
    // Whether a key is held, or about to be.
    bool holding() const { return ended_ < asked_; }
    // Returns once no key is held; the event loop runs meanwhile.
    void waitWhileHolding();

private:
    class Worker;

    std::unique_ptr<Worker> worker_;  // from the first hold on X11
    std::uint64_t asked_ = 0;         // holds asked for
    std::uint64_t ended_ = 0;         // of those, the ones over
    QEventLoop* waiting_ = nullptr;
};

}  // namespace platform::desktop
