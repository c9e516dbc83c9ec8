#include "velto/core/SerialWorker.h"

namespace velto {

bool SerialWorker::isBusy() const {
    std::lock_guard lock(state_->mutex);
    return state_->running || !state_->jobs.empty();
}

void SerialWorker::post(std::function<void()> job) {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->stopping) {
            state_->jobs.push_back(std::move(job));
            if (!thread_.joinable()) thread_ = std::thread([state = state_] { serve(*state); });
            state_->wake.notify_one();
            return;
        }
    }
    // Dropped outside the lock: its completion tells the awaiter.
    job = nullptr;
}

void SerialWorker::serve(State& state) {
    std::unique_lock lock(state.mutex);
    for (;;) {
        state.wake.wait(lock, [&state] { return state.stopping || !state.jobs.empty(); });
        if (state.stopping) return;
        auto job = std::move(state.jobs.front());
        state.jobs.pop_front();
        state.running = true;
        lock.unlock();
        job();
        job = nullptr;  // its captures go on this thread, before the next call
        lock.lock();
        state.running = false;
    }
}

void SerialWorker::shutDown() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping) return;
        state_->alive = false;
        state_->stopping = true;
        dropped.swap(state_->jobs);
        state_->wake.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    dropped.clear();
}

}  // namespace velto
