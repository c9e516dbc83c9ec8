// What the settings panes' benchmarks share to drive a pane and time it: the
// main thread's CPU clock, keys sent as a user types them, the event loop's
// next turn, and memory figures taken in a process of their own.
#pragma once

#include <benchmark/benchmark.h>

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
// What the event loop does next: layouts, and the repaint of what changed.
void settle();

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
