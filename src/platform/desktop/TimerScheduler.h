#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace platform::desktop {

// A pending action of a TimerScheduler; dropping it cancels the action.
class ScheduledTimer {
public:
    virtual ~ScheduledTimer() = default;
};

// Runs actions later on the calling thread's event loop. Injectable, so timed
// behaviour is tested on a virtual clock.
class TimerScheduler {
public:
    virtual ~TimerScheduler() = default;
    // Runs the action once after the delay, on the thread that called this,
    // unless the returned handle was dropped first (on that same thread).
    [[nodiscard]] virtual std::unique_ptr<ScheduledTimer> schedule(std::chrono::milliseconds delay, std::function<void()> action) = 0;
};

}  // namespace platform::desktop
