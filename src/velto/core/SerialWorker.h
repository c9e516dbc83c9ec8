#pragma once

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/sys/Error.h"
#include "velto/core/Completion.h"

namespace velto {

// Runs blocking calls (the sound server's, the session bus's) one at a time,
// in the order given, on a thread of its own, while the caller's coroutine
// waits on its event loop; it resumes there with the call's result or error.
//
// Destroying the worker waits for the call under way and drops those not yet
// begun. Their awaiters, and the awaiter of a call that ended after the worker
// went, get Gone instead of a result: a coroutine resuming after its owner's
// end learns so before it touches anything of the owner. What a call uses of
// its owner must outlive the worker (declare the worker last, or shut it down
// first).
//
// Start a call in a statement of its own and await the named task (a
// temporary in the co_await expression is destroyed twice by GCC 12):
//
//     auto reading = worker_.run([&probes] { return probes.microphoneAccess(); });
//     auto access = co_await std::move(reading);
class SerialWorker {
public:
    class Gone : public platform::Error {
    public:
        Gone() : Error("The operation's owner went away before it ended") {}
    };

    SerialWorker() = default;
    ~SerialWorker() { shutDown(); }
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    template <class Work, class Result = std::invoke_result_t<Work&>>
    QCoro::Task<Result> run(Work work) {
        auto state = state_;
        auto future = submit<Result>(std::move(work));
        if constexpr (std::is_void_v<Result>) {
            try {
                co_await future;
            } catch (...) {
                if (!state->alive) throw Gone();
                throw;
            }
            if (!state->alive) throw Gone();
        } else {
            std::optional<Result> result;
            try {
                result.emplace(co_await future);
            } catch (...) {
                if (!state->alive) throw Gone();
                throw;
            }
            if (!state->alive) throw Gone();
            co_return std::move(*result);
        }
    }

    // A call is waiting or under way.
    bool isBusy() const;

    // Waits for the call under way and drops the rest; later calls fail with
    // Gone. Main thread; idempotent.
    void shutDown();

private:
    struct State {
        std::atomic<bool> alive{true};
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> jobs;
        bool running = false;  // a job is under way
        bool stopping = false;
    };

    // The job alone holds the completion, so that a job dropped unrun fails
    // its future and the awaiter resumes.
    template <class Result, class Work>
    QFuture<Result> submit(Work work) {
        auto completion = std::make_shared<Completion<Result>>();
        auto future = completion->future();
        post([completion = std::move(completion), work = std::move(work)]() mutable { completion->deliverOutcomeOf(work); });
        return future;
    }
    void post(std::function<void()> job);
    static void serve(State& state);

    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::thread thread_;
};

}  // namespace velto
