#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>

#include "platform/concurrency/Clock.h"

namespace testsupport {

// A clock that stands still until the test moves it. Delayed calls run on the thread that calls
// advance(), in the order of their due times, each with the clock set to its due time.
class ManualClock final : public platform::concurrency::Clock {
public:
    // Starts at 2001-01-01 00:00:00 UTC.
    ManualClock();

    TimePoint now() const override;
    void schedule(std::chrono::nanoseconds delay, Action action, std::stop_token stop = {}) override;

    // Moves the clock forward and runs every call that falls due meanwhile and was not stopped,
    // including calls those calls schedule within the interval.
    void advance(std::chrono::nanoseconds duration);
    // Calls waiting whose stop has not been requested.
    std::size_t pendingCount() const;

private:
    struct Call {
        Action action;
        std::stop_token stop;
    };

    mutable std::mutex mutex_;
    TimePoint now_;
    std::multimap<TimePoint, Call> calls_;
};

}  // namespace testsupport
