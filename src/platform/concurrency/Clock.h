#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

namespace platform::concurrency {

// The current time and delayed calls, injectable so timed behaviour is tested without waiting.
class Clock {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    using Action = std::function<void()>;

    virtual ~Clock() = default;

    virtual TimePoint now() const = 0;
    // Runs `action` once, `delay` from now (at once for a delay of zero or less), unless `stop`
    // has been requested by then. The action runs on a thread of the clock, never inside
    // schedule() itself, and may schedule further calls. A stop that comes while the action is
    // already running does not wait for it.
    virtual void schedule(std::chrono::nanoseconds delay, Action action, std::stop_token stop = {}) = 0;
};

// The system's wall clock; delayed calls run one at a time on one thread of its own, timed
// with the monotonic clock. Calls still waiting when it is destroyed never run.
class SystemClock final : public Clock {
public:
    SystemClock();
    ~SystemClock() override;
    SystemClock(const SystemClock&) = delete;
    SystemClock& operator=(const SystemClock&) = delete;

    TimePoint now() const override;
    void schedule(std::chrono::nanoseconds delay, Action action, std::stop_token stop = {}) override;

    struct State;

private:
    std::shared_ptr<State> state_;
    std::thread worker_;
};

// One SystemClock for the whole process, made on first use.
std::shared_ptr<Clock> systemClock();

}  // namespace platform::concurrency
