#pragma once

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "velto/core/Completion.h"

namespace velto {

// An unbounded stream of values: produced from any thread, consumed one value
// at a time by a coroutine on a thread with an event loop. Values come in the
// order they were yielded; after finish() the consumer gets what was still
// buffered and then nothing.
template <class T>
class AsyncStream {
public:
    AsyncStream() = default;
    AsyncStream(const AsyncStream&) = delete;
    AsyncStream& operator=(const AsyncStream&) = delete;
    // A consumer still waiting sees the end.
    ~AsyncStream() { finish(); }

    // Dropped once the stream has finished.
    void yield(T value) {
        std::unique_lock lock(mutex_);
        if (finished_) return;
        if (auto waiter = std::move(waiter_)) {
            lock.unlock();
            waiter->resolve(std::optional<T>(std::move(value)));
            return;
        }
        buffered_.push_back(std::move(value));
    }

    // Later calls do nothing.
    void finish() {
        std::unique_lock lock(mutex_);
        if (finished_) return;
        finished_ = true;
        auto waiter = std::move(waiter_);
        lock.unlock();
        if (waiter) waiter->resolve(std::optional<T>());
    }

    bool isFinished() const {
        std::lock_guard lock(mutex_);
        return finished_;
    }

    // The next value, or nothing once the stream has finished and is empty.
    // One consumer at a time.
    QCoro::Task<std::optional<T>> next() {
        QFuture<std::optional<T>> future;
        {
            std::lock_guard lock(mutex_);
            if (!buffered_.empty()) {
                std::optional<T> value(std::move(buffered_.front()));
                buffered_.pop_front();
                co_return value;
            }
            if (finished_) co_return std::nullopt;
            waiter_ = std::make_shared<Completion<std::optional<T>>>();
            future = waiter_->future();
        }
        co_return co_await future;
    }

private:
    mutable std::mutex mutex_;
    std::deque<T> buffered_;
    bool finished_ = false;
    std::shared_ptr<Completion<std::optional<T>>> waiter_;
};

}  // namespace velto
