#include "velto/core/MainTask.h"

#include <algorithm>

#include "platform/desktop/DesktopLog.h"
#include "platform/desktop/TimerScheduler.h"
#include "platform/sys/Error.h"
#include "velto/core/MainThread.h"

namespace velto {

namespace {
void resumeLater(std::coroutine_handle<> handle) {
    startOnMainThread([handle] { handle.resume(); });
}
}  // namespace

struct MainTask::Waiter {
    MainTask& task;
    bool await_ready() const noexcept { return task.finished_; }
    void await_suspend(std::coroutine_handle<> handle) { task.waiters_.push_back(handle); }
    void await_resume() const noexcept {}
};

// One wait on the scheduler; whichever of the timer and cancel() comes first
// wakes it.
struct MainTask::Sleep {
    std::unique_ptr<platform::desktop::ScheduledTimer> timer;
    std::coroutine_handle<> handle;
    bool done = false;
    bool elapsed = false;

    void wake(bool fullDuration) {
        if (done) return;
        done = true;
        elapsed = fullDuration;
        if (handle) resumeLater(handle);
    }

    // Trivially destructible on purpose: GCC 12 may destroy a co_await
    // operand's temporaries twice.
    struct Awaiter {
        Sleep* sleep;
        bool await_ready() const noexcept { return sleep->done; }
        void await_suspend(std::coroutine_handle<> handle) { sleep->handle = handle; }
        bool await_resume() const noexcept { return sleep->elapsed; }
    };
};

MainTask::~MainTask() = default;

std::shared_ptr<MainTask> MainTask::start(Body body) {
    std::shared_ptr<MainTask> task(new MainTask(std::move(body)));
    startOnMainThread([task] {
        // Runs on by itself; the coroutine frame goes when the body ends.
        auto detached = run(task);
    });
    return task;
}

QCoro::Task<> MainTask::run(std::shared_ptr<MainTask> task) {
    try {
        co_await task->body_(*task);
    } catch (...) {
        platform::desktop::logDesktop(platform::log::OsLogType::error, "MainTask",
                                      "A task ended with an error: " + platform::describe(std::current_exception()));
    }
    task->finish();
}

void MainTask::finish() {
    finished_ = true;
    // Whatever the body captured goes now, not with the last handle.
    body_ = nullptr;
    auto waiters = std::move(waiters_);
    waiters_.clear();
    for (auto handle : waiters) resumeLater(handle);
}

void MainTask::cancel() {
    if (cancelled_) return;
    cancelled_ = true;
    auto sleeps = sleeps_;
    for (const auto& weak : sleeps) {
        if (auto sleep = weak.lock()) {
            sleep->timer.reset();
            sleep->wake(false);
        }
    }
}

QCoro::Task<> MainTask::completion() {
    auto self = shared_from_this();
    co_await Waiter{*self};
}

QCoro::Task<bool> sleepFor(std::shared_ptr<platform::desktop::TimerScheduler> timers, std::chrono::milliseconds duration,
                           std::shared_ptr<MainTask> cancelledBy) {
    if (cancelledBy && cancelledBy->isCancelled()) co_return false;
    auto sleep = std::make_shared<MainTask::Sleep>();
    std::weak_ptr<MainTask::Sleep> weak = sleep;
    // The timer's own action must not drop the timer: it is released below, after the wake.
    sleep->timer = timers->schedule(duration, [weak] {
        if (auto running = weak.lock()) running->wake(true);
    });
    if (cancelledBy) cancelledBy->sleeps_.push_back(sleep);
    const bool elapsed = co_await MainTask::Sleep::Awaiter{sleep.get()};
    sleep->timer.reset();
    if (cancelledBy)
        std::erase_if(cancelledBy->sleeps_, [&](const std::weak_ptr<MainTask::Sleep>& entry) {
            auto other = entry.lock();
            return !other || other == sleep;
        });
    co_return elapsed;
}

QCoro::Task<bool> sleepUnlessWoken(std::shared_ptr<platform::desktop::TimerScheduler> timers, std::chrono::milliseconds duration,
                                   const std::function<void(std::function<void()>)>& wakeEarly) {
    auto sleep = std::make_shared<MainTask::Sleep>();
    std::weak_ptr<MainTask::Sleep> weak = sleep;
    sleep->timer = timers->schedule(duration, [weak] {
        if (auto running = weak.lock()) running->wake(true);
    });
    wakeEarly([weak] {
        if (auto running = weak.lock()) running->wake(false);
    });
    const bool elapsed = co_await MainTask::Sleep::Awaiter{sleep.get()};
    sleep->timer.reset();
    co_return elapsed;
}

}  // namespace velto
