#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "platform/desktop/TimerScheduler.h"

namespace testsupport {

// Timers on a virtual clock that moves only when the test advances it. Main
// thread only.
class ManualTimerScheduler : public platform::desktop::TimerScheduler {
public:
    std::unique_ptr<platform::desktop::ScheduledTimer> schedule(std::chrono::milliseconds delay, std::function<void()> action) override;

    // Moves the clock on, running every action that falls due, in due order.
    void advance(std::chrono::milliseconds by);
    std::chrono::milliseconds now() const { return now_; }
    // A monotonic clock that reads this scheduler's time, for animations
    // timed by the same virtual clock that runs their frames.
    std::function<std::chrono::steady_clock::time_point()> monotonicClock() const {
        return [this] { return std::chrono::steady_clock::time_point(now_); };
    }
    // Actions scheduled and neither run nor cancelled.
    std::size_t pendingCount() const;
    // The delay of every schedule() call so far, in order.
    const std::vector<std::chrono::milliseconds>& requestedDelays() const { return requestedDelays_; }

private:
    struct Entry {
        std::chrono::milliseconds due;
        std::function<void()> action;
        std::shared_ptr<bool> live;
    };
    std::chrono::milliseconds now_{0};
    std::vector<Entry> entries_;
    std::vector<std::chrono::milliseconds> requestedDelays_;
};

}  // namespace testsupport
