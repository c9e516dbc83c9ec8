#include "platform/concurrency/TaskGroup.h"

namespace platform::concurrency {

ThreadPool::ThreadPool(std::size_t threadCount) : maxThreads_(threadCount < 1 ? 1 : threadCount) {}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    available_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void ThreadPool::post(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        // Waiting threads take the queued jobs; a new one is started while they cannot and there is room.
        if (idle_ < jobs_.size() && threads_.size() < maxThreads_) {
            try {
                threads_.emplace_back([this] { work(); });
            } catch (...) {
                // Without any thread the job would never run.
                if (threads_.empty()) {
                    jobs_.pop_back();
                    throw;
                }
            }
        }
    }
    available_.notify_one();
}

void ThreadPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        available_.wait(lock, [&] { return closing_ || !jobs_.empty(); });
        --idle_;
        if (jobs_.empty()) return;  // closing, and nothing left to run
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

}  // namespace platform::concurrency
