#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/sys/Error.h"
#include "support/CapturingLog.h"
#include "support/desktop/ManualTimerScheduler.h"
#include "velto/core/MainTask.h"

using velto::MainTask;
using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

namespace {
void settle() {
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}

// A task that notes its steps and sleeps once.
std::shared_ptr<MainTask> sleeper(std::shared_ptr<testsupport::ManualTimerScheduler> timers, Strings& steps) {
    return MainTask::start([timers, &steps](MainTask& task) -> QCoro::Task<> {
        steps.push_back("began");
        const bool elapsed = co_await velto::sleepFor(timers, 2s, task.shared_from_this());
        steps.push_back(elapsed ? "slept" : "interrupted");
    });
}

QCoro::Task<> waitFor(std::shared_ptr<MainTask> task, Strings& steps, std::string name) {
    co_await task->completion();
    steps.push_back(std::move(name));
}
}  // namespace

TEST(MainTask, StartsOnALaterTurnOfTheEventLoop) {
    Strings steps;
    auto task = MainTask::start([&steps](MainTask&) -> QCoro::Task<> {
        steps.push_back("ran");
        co_return;
    });
    steps.push_back("started");
    EXPECT_FALSE(task->isFinished());
    settle();
    EXPECT_EQ(steps, (Strings{"started", "ran"}));
    EXPECT_TRUE(task->isFinished());
}

TEST(MainTask, EveryWaiterResumesOnceTheBodyHasEnded) {
    auto timers = std::make_shared<testsupport::ManualTimerScheduler>();
    Strings steps;
    auto task = sleeper(timers, steps);
    auto first = waitFor(task, steps, "first waiter");
    auto second = waitFor(task, steps, "second waiter");
    settle();
    timers->advance(1999ms);
    settle();
    EXPECT_EQ(steps, (Strings{"began"}));
    timers->advance(1ms);
    settle();
    EXPECT_EQ(steps, (Strings{"began", "slept", "first waiter", "second waiter"}));
    EXPECT_TRUE(first.isReady());

    auto late = waitFor(task, steps, "late waiter");
    EXPECT_EQ(steps.back(), "late waiter") << "an ended task is not waited for";
}

TEST(MainTask, CancelInterruptsItsSleepButNotAnotherTasks) {
    auto timers = std::make_shared<testsupport::ManualTimerScheduler>();
    Strings cancelledSteps, otherSteps;
    auto cancelled = sleeper(timers, cancelledSteps);
    auto other = sleeper(timers, otherSteps);
    settle();
    cancelled->cancel();
    settle();
    EXPECT_EQ(cancelledSteps, (Strings{"began", "interrupted"}));
    EXPECT_TRUE(cancelled->isFinished());
    EXPECT_EQ(timers->pendingCount(), 1u) << "its timer is gone";
    timers->advance(2s);
    settle();
    EXPECT_EQ(otherSteps, (Strings{"began", "slept"}));

    // Cancelled before it began: the body still runs, and its sleep ends at once.
    Strings lateSteps;
    auto late = sleeper(timers, lateSteps);
    late->cancel();
    settle();
    EXPECT_EQ(lateSteps, (Strings{"began", "interrupted"}));
}

TEST(MainTask, AnErrorEndsTheTaskWithALogLine) {
    testsupport::CapturingLog log;
    Strings steps;
    auto task = MainTask::start([](MainTask&) -> QCoro::Task<> {
        throw platform::Error("broken");
        co_return;
    });
    auto waiter = waitFor(task, steps, "waiter");
    settle();
    EXPECT_TRUE(task->isFinished());
    EXPECT_EQ(steps, (Strings{"waiter"}));
    EXPECT_TRUE(log.contains("A task ended with an error: broken"));
}
