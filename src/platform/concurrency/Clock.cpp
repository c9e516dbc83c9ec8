#include "platform/concurrency/Clock.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::concurrency {

using Steady = std::chrono::steady_clock;

namespace {

Steady::time_point saturatingAdd(Steady::time_point start, std::chrono::nanoseconds delay) {
    if (delay <= std::chrono::nanoseconds::zero()) return start;
    if (delay >= Steady::time_point::max() - start) return Steady::time_point::max();
    return start + std::chrono::duration_cast<Steady::duration>(delay);
}

}  // namespace

struct SystemClock::State {
    struct Call {
        Action action;
        std::stop_token stop;
    };

    std::mutex mutex;
    std::condition_variable wake;
    // Equal deadlines keep the order they were scheduled in.
    std::multimap<Steady::time_point, Call> calls;
    bool closed = false;

    void run() {
        std::unique_lock lock(mutex);
        while (!closed) {
            if (calls.empty()) {
                wake.wait(lock);
                continue;
            }
            auto first = calls.begin();
            if (Steady::now() < first->first) {
                wake.wait_until(lock, first->first);
                continue;
            }
            Call call = std::move(first->second);
            calls.erase(first);
            // Unlocked, so the action (and the destructors of what it holds) may schedule calls.
            lock.unlock();
            if (!call.stop.stop_requested()) call.action();
            call = {};
            lock.lock();
        }
    }

    // Takes the cancelled calls out of the queue, to be destroyed once the mutex is released.
    std::vector<Call> takeCancelled() {
        std::vector<Call> cancelled;
        for (auto it = calls.begin(); it != calls.end();) {
            if (it->second.stop.stop_requested()) {
                cancelled.push_back(std::move(it->second));
                it = calls.erase(it);
            } else {
                ++it;
            }
        }
        return cancelled;
    }
};

SystemClock::SystemClock() : state_(std::make_shared<State>()), worker_([state = state_] { state->run(); }) {}

SystemClock::~SystemClock() {
    std::multimap<Steady::time_point, State::Call> waiting;
    {
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
        waiting.swap(state_->calls);
    }
    state_->wake.notify_all();
    // The last owner may be an action on the worker itself, which cannot wait for its own end;
    // the worker then finishes on its own, holding the state.
    if (worker_.get_id() == std::this_thread::get_id()) {
        worker_.detach();
    } else {
        worker_.join();
    }
}

SystemClock::TimePoint SystemClock::now() const {
    return std::chrono::system_clock::now();
}

void SystemClock::schedule(std::chrono::nanoseconds delay, Action action, std::stop_token stop) {
    const Steady::time_point due = saturatingAdd(Steady::now(), delay);
    std::vector<State::Call> cancelled;
    {
        std::lock_guard lock(state_->mutex);
        // Cancelled calls would otherwise wait out their delay in the queue.
        cancelled = state_->takeCancelled();
        state_->calls.emplace(due, State::Call{std::move(action), std::move(stop)});
    }
    state_->wake.notify_all();
}

std::shared_ptr<Clock> systemClock() {
    static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

}  // namespace platform::concurrency
