// What the settings panes' benchmarks share to drive a pane and time it: the
// main thread's CPU clock, keys sent as a user types them, the window a pane
// is opened in, the event loop's turns until what changed is drawn, and memory
// figures taken in a process of their own.
#pragma once

#include <benchmark/benchmark.h>

#include <QSize>
#include <QString>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

class QWidget;

namespace bench {

// The main thread's CPU time: on a machine shared with other work, what the
// pane itself costs.
struct Clock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<Clock, duration>;
    static time_point now();
};

double seconds(Clock::duration d);

void sendKey(QWidget* target, int key, const QString& text = {});
void typeCharacter(QWidget* target, char c);

// What drawing took: "frames" are the window's passes that painted (each paints
// its changed region into the backing store and flushes it to the window),
// "paints" the paint events they delivered to widgets.
struct Drawn {
    std::uint64_t frames = 0, paints = 0;
};

// The event loop's turns until one has nothing to deliver, as the user waits
// for them: posted events (layouts, the window's update request) and the
// window system's (a window's expose), with the paint and flush they bring.
Drawn settle();

// Settles after each timed operation and counts what it drew. An operation
// that drew nothing stops the benchmark with an error: its time would leave
// out the paint the user waits for. Sets the "frames" and "paints" counters
// (per operation) when it goes.
class Drawing {
public:
    explicit Drawing(benchmark::State& state) : state_(state) {}
    ~Drawing();
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;

    // False when it drew nothing (the benchmark then has its error).
    bool settle();

private:
    benchmark::State& state_;
    Drawn total_;
    std::uint64_t operations_ = 0;
};

// The window panes are opened in, as the settings window holds the one
// chosen: a top-level window with a layout, shown and drawn once, so that
// opening a pane costs its making, layout and paint, not the window's.
// `pane` goes into it (at `size`, the window's) and is shown; settle() then
// lays it out and draws it.
void showInPaneWindow(QWidget& pane, QSize size);

// Keystrokes in `field`, a letter then Backspace so the entry keeps its size,
// each with what follows it drawn. An iteration's time is what follows the
// store's write, which `written` marks (set by the caller when the store has
// written); the write itself is the "store_us" counter.
void timeKeystrokes(benchmark::State& state, QWidget* field, Clock::time_point& written);

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:").
std::int64_t statusKiB(const char* field);
// The two figures this program prints when run again with `argument`, in a
// process of its own; the state is skipped with an error when it gives none.
std::pair<long long, long long> figuresOfChild(benchmark::State& state, const std::string& argument);

}  // namespace bench
