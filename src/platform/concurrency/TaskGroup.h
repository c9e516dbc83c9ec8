#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "platform/concurrency/Cancellation.h"

namespace platform::concurrency {

// Runs jobs first in, first out on up to `threadCount` threads, started as jobs arrive. The
// destructor lets every queued job run, then joins the threads. Jobs must not throw.
class ThreadPool {
public:
    using Job = std::function<void()>;

    explicit ThreadPool(std::size_t threadCount);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Throws std::system_error when no thread can be started to run the job.
    void post(Job job);

private:
    void work();

    const std::size_t maxThreads_;
    std::mutex mutex_;
    std::condition_variable available_;
    std::deque<Job> jobs_;
    std::size_t idle_ = 0;
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

// Child tasks run on a pool of their own, at most `maxConcurrency` at a time; next() hands back
// their results in the order they finish. Every task receives the group's stop token, which is
// triggered by cancelAll() or by the parent token given at construction. Leaving the group (also
// by an exception) cancels what is still running and waits for every task to end. The owner
// calls add() and next() from one thread.
template <typename T>
class TaskGroup {
public:
    using Task = std::function<T(std::stop_token)>;

    explicit TaskGroup(std::size_t maxConcurrency, std::stop_token parent = {})
        : state_(std::make_shared<State>()),
          pool_(maxConcurrency < 1 ? 1 : maxConcurrency),
          parentLink_(std::move(parent), RequestStop{state_->source}) {}
    // parentLink_ goes first, then pool_ joins the threads once the queued tasks have ended.
    ~TaskGroup() { cancelAll(); }
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // Queues a task. A task that has not started when the group is cancelled never runs: it
    // finishes with CancellationError.
    void add(Task task) {
        pool_.post([state = state_, task = std::move(task)] {
            const std::stop_token stop = state->source.get_token();
            Outcome outcome;
            try {
                throwIfCancelled(stop);
                outcome.value.emplace(task(stop));
            } catch (...) {
                outcome.error = std::current_exception();
            }
            {
                std::lock_guard lock(state->mutex);
                state->finished.push_back(std::move(outcome));
            }
            state->changed.notify_one();
        });
        ++outstanding_;
    }

    // The result of the next task to finish, waiting for it; nothing when every task added has
    // already been handed back. A task's exception is rethrown here, in its turn.
    std::optional<T> next() {
        if (outstanding_ == 0) return std::nullopt;
        Outcome outcome;
        {
            std::unique_lock lock(state_->mutex);
            state_->changed.wait(lock, [&] { return !state_->finished.empty(); });
            outcome = std::move(state_->finished.front());
            state_->finished.pop_front();
        }
        --outstanding_;
        if (outcome.error) std::rethrow_exception(outcome.error);
        return std::move(outcome.value);
    }

    void cancelAll() { state_->source.request_stop(); }
    bool isCancelled() const { return state_->source.stop_requested(); }
    std::stop_token stopToken() const { return state_->source.get_token(); }
    // Tasks added and not yet handed back by next().
    std::size_t outstanding() const { return outstanding_; }

private:
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    struct State {
        std::stop_source source;
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<Outcome> finished;
    };
    struct RequestStop {
        std::stop_source source;
        void operator()() const noexcept { source.request_stop(); }
    };

    std::shared_ptr<State> state_;
    std::size_t outstanding_ = 0;
    ThreadPool pool_;
    std::stop_callback<RequestStop> parentLink_;
};

}  // namespace platform::concurrency
