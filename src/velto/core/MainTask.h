#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

namespace platform::desktop {
class TimerScheduler;
}

namespace velto {

// A piece of asynchronous work on the main thread's event loop, with a handle
// to cancel it and to wait for its end. Cancelling only raises a flag (and
// interrupts a sleep of the task): the body decides what to stop. Main thread
// only, except start(), which may be called from any thread.
class MainTask : public std::enable_shared_from_this<MainTask> {
public:
    // The task object lives at least as long as the body runs.
    using Body = std::function<QCoro::Task<>(MainTask& task)>;

    // Queues the body to start on a later turn of the main event loop, never
    // inline. An error escaping the body is logged and ends the task.
    static std::shared_ptr<MainTask> start(Body body);

    MainTask(const MainTask&) = delete;
    MainTask& operator=(const MainTask&) = delete;
    ~MainTask();

    void cancel();
    bool isCancelled() const { return cancelled_; }
    bool isFinished() const { return finished_; }

    // Resumes the caller, on a later turn of the event loop, once the body has
    // ended; at once when it already has. Any number of callers may wait.
    QCoro::Task<> completion();

private:
    friend QCoro::Task<bool> sleepFor(std::shared_ptr<platform::desktop::TimerScheduler>, std::chrono::milliseconds,
                                      std::shared_ptr<MainTask>);
    friend QCoro::Task<bool> sleepUnlessWoken(std::shared_ptr<platform::desktop::TimerScheduler>, std::chrono::milliseconds,
                                              const std::function<void(std::function<void()>)>&);
    struct Sleep;
    struct Waiter;

    explicit MainTask(Body body) : body_(std::move(body)) {}
    static QCoro::Task<> run(std::shared_ptr<MainTask> task);
    void finish();

    Body body_;
    bool cancelled_ = false;
    bool finished_ = false;
    std::vector<std::coroutine_handle<>> waiters_;
    std::vector<std::weak_ptr<Sleep>> sleeps_;
};

// Waits the duration on the scheduler's clock and resumes on the main thread.
// A given task's cancel() ends the wait early. Whether the whole duration
// passed (false at once for a task already cancelled).
QCoro::Task<bool> sleepFor(std::shared_ptr<platform::desktop::TimerScheduler> timers, std::chrono::milliseconds duration,
                           std::shared_ptr<MainTask> cancelledBy = nullptr);

// Waits the duration as sleepFor() does, or less: `wakeEarly` is handed a
// function that ends the wait when called, at any time (once the wait is
// over it does nothing). Whether the whole duration passed.
QCoro::Task<bool> sleepUnlessWoken(std::shared_ptr<platform::desktop::TimerScheduler> timers, std::chrono::milliseconds duration,
                                   const std::function<void(std::function<void()>)>& wakeEarly);

}  // namespace velto
