#include "support/ManualClock.h"

#include <algorithm>

namespace testsupport {

ManualClock::ManualClock() : now_(std::chrono::sys_days(std::chrono::year(2001) / 1 / 1)) {}

ManualClock::TimePoint ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void ManualClock::schedule(std::chrono::nanoseconds delay, Action action, std::stop_token stop) {
    std::lock_guard lock(mutex_);
    const auto step = std::chrono::duration_cast<TimePoint::duration>(std::max(delay, std::chrono::nanoseconds::zero()));
    const auto due = step >= TimePoint::max() - now_ ? TimePoint::max() : now_ + step;
    calls_.emplace(due, Call{std::move(action), std::move(stop)});
}

void ManualClock::advance(std::chrono::nanoseconds duration) {
    std::unique_lock lock(mutex_);
    const TimePoint end = now_ + std::chrono::duration_cast<TimePoint::duration>(duration);
    while (!calls_.empty() && calls_.begin()->first <= end) {
        auto first = calls_.begin();
        now_ = std::max(now_, first->first);
        Call call = std::move(first->second);
        calls_.erase(first);
        lock.unlock();
        if (!call.stop.stop_requested()) call.action();
        call = {};
        lock.lock();
    }
    now_ = std::max(now_, end);
}

std::size_t ManualClock::pendingCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(calls_.begin(), calls_.end(), [](const auto& entry) { return !entry.second.stop.stop_requested(); }));
}

}  // namespace testsupport
