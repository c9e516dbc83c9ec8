#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "velto/core/WallClock.h"

namespace platform::desktop {
class ScheduledTimer;
class TimerScheduler;
}  // namespace platform::desktop

namespace velto {

// Elapsed times as the looks show them. A negative time (a start in the
// future, a clock set back) or one that is not a number reads as none.
// "m:ss" of the whole seconds; minutes are not limited: "62:05".
std::string minutesAndSeconds(double seconds);
// Seconds with one decimal and no minutes: "65.0s".
std::string secondsWithTenths(double seconds);

double secondsBetween(std::chrono::system_clock::time_point start, std::chrono::system_clock::time_point now);

// A look's elapsed-time count: from a start, it writes the seconds since
// then at every tick until stopped. A member of its look; dropping it drops
// the pending tick, so no tick outlives the look. Main thread only.
class ElapsedTimeCounter {
public:
    ElapsedTimeCounter(platform::desktop::TimerScheduler& timers, WallClock clock, std::chrono::milliseconds tick,
                       std::function<void(double)> write);
    ~ElapsedTimeCounter();

    // Counts from now; the first tick comes one interval later.
    void restart();
    // Counts on from a start already under way: writes the time since it at once.
    void adopt(std::chrono::system_clock::time_point start);
    // The time stays at its last tick.
    void stop();
    bool isCounting() const { return timer_ != nullptr; }

private:
    void scheduleTick();

    platform::desktop::TimerScheduler& timers_;
    WallClock clock_;
    std::chrono::milliseconds tick_;
    std::function<void(double)> write_;
    std::optional<std::chrono::system_clock::time_point> start_;
    std::unique_ptr<platform::desktop::ScheduledTimer> timer_;
};

}  // namespace velto
