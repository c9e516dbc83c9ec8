#pragma once

#include <QFuture>
#include <QPromise>
#include <exception>
#include <mutex>
#include <type_traits>
#include <utility>

#include "platform/sys/Error.h"

namespace velto {

// A result that arrives once, from any thread, and is awaited (co_await
// future()) on a thread with an event loop, where the awaiting coroutine
// resumes. When several callbacks may deliver it, the first one wins and the
// others do nothing.
template <class T = void>
class Completion {
public:
    Completion() { promise_.start(); }
    Completion(const Completion&) = delete;
    Completion& operator=(const Completion&) = delete;
    // An awaiter is never left waiting: dropped undelivered, the completion fails.
    ~Completion() {
        if (claim()) {
            promise_.setException(std::make_exception_ptr(platform::Error("The operation was abandoned without a result")));
            promise_.finish();
        }
    }

    QFuture<T> future() { return promise_.future(); }

    // False when a result or an error was delivered before.
    template <class... Value>
    bool resolve(Value&&... value) {
        if (!claim()) return false;
        if constexpr (!std::is_void_v<T>) promise_.addResult(std::forward<Value>(value)...);
        promise_.finish();
        return true;
    }
    // Delivers what the work returns, or the error it throws.
    template <class Work>
    void deliverOutcomeOf(Work& work) {
        try {
            if constexpr (std::is_void_v<T>) {
                work();
                resolve();
            } else {
                resolve(work());
            }
        } catch (...) {
            fail(std::current_exception());
        }
    }
    bool fail(std::exception_ptr error) {
        if (!claim()) return false;
        promise_.setException(std::move(error));
        promise_.finish();
        return true;
    }

    bool isDelivered() const {
        std::lock_guard lock(mutex_);
        return delivered_;
    }

private:
    bool claim() {
        std::lock_guard lock(mutex_);
        if (delivered_) return false;
        delivered_ = true;
        return true;
    }

    mutable std::mutex mutex_;
    bool delivered_ = false;
    QPromise<T> promise_;
};

}  // namespace velto
