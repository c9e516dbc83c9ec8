#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/concurrency/TaskGroup.h"

using platform::concurrency::CancellationError;
using platform::concurrency::TaskGroup;

namespace {

// Lets a test release tasks one by one, by number.
class Gates {
public:
    void open(int gate) {
        {
            std::lock_guard lock(mutex_);
            opened_.push_back(gate);
        }
        changed_.notify_all();
    }
    // Waits for the gate; false when a stop came first.
    bool pass(int gate, std::stop_token stop) {
        std::unique_lock lock(mutex_);
        return changed_.wait(lock, stop, [&] { return std::find(opened_.begin(), opened_.end(), gate) != opened_.end(); });
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::vector<int> opened_;
};

}  // namespace

TEST(TaskGroup, HandsBackResultsInTheOrderTasksFinish) {
    Gates gates;
    TaskGroup<int> group(3);
    for (int i = 0; i < 3; ++i) {
        group.add([&, i](std::stop_token stop) {
            if (!gates.pass(i, stop)) throw CancellationError();
            return i * 10;
        });
    }
    EXPECT_EQ(group.outstanding(), 3u);
    for (int gate : {2, 0, 1}) {
        gates.open(gate);
        EXPECT_EQ(group.next(), gate * 10);
    }
    EXPECT_EQ(group.next(), std::nullopt);
    EXPECT_EQ(group.outstanding(), 0u);
}

TEST(TaskGroup, RunsNoMoreTasksAtOnceThanItsConcurrency) {
    std::atomic<int> running = 0, peak = 0;
    {
        TaskGroup<int> group(2);
        for (int i = 0; i < 8; ++i) {
            group.add([&](std::stop_token) {
                const int now = ++running;
                int seen = peak.load();
                while (now > seen && !peak.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::yield();
                --running;
                return 0;
            });
        }
        int results = 0;
        while (group.next()) ++results;
        EXPECT_EQ(results, 8);
    }
    EXPECT_LE(peak.load(), 2);
    EXPECT_GE(peak.load(), 1);
}

TEST(TaskGroup, RethrowsATaskErrorInItsTurnAndKeepsTheOthers) {
    Gates gates;
    TaskGroup<int> group(2);
    group.add([](std::stop_token) -> int { throw std::runtime_error("broken"); });
    group.add([&](std::stop_token stop) {
        gates.pass(1, stop);
        return 5;
    });
    EXPECT_THROW(group.next(), std::runtime_error);
    gates.open(1);
    EXPECT_EQ(group.next(), 5);
}

TEST(TaskGroup, CancellingStopsRunningTasksAndSkipsQueuedOnes) {
    std::atomic<int> started = 0;
    std::latch running(1);
    TaskGroup<int> group(1);
    group.add([&](std::stop_token stop) -> int {
        ++started;
        running.count_down();
        Gates never;
        never.pass(0, stop);
        throw CancellationError();
    });
    group.add([&](std::stop_token) {
        ++started;
        return 1;
    });
    running.wait();
    group.cancelAll();
    EXPECT_TRUE(group.isCancelled());
    EXPECT_THROW(group.next(), CancellationError);
    EXPECT_THROW(group.next(), CancellationError);
    EXPECT_EQ(started.load(), 1);
}

TEST(TaskGroup, ParentStopReachesTheTasksAndLeavingTheGroupJoinsThem) {
    std::stop_source parent;
    std::atomic<bool> sawStop = false;
    std::latch running(2);
    {
        TaskGroup<int> group(2, parent.get_token());
        for (int i = 0; i < 2; ++i) {
            group.add([&](std::stop_token stop) {
                running.count_down();
                Gates never;
                never.pass(0, stop);
                sawStop = stop.stop_requested();
                return 0;
            });
        }
        running.wait();
        parent.request_stop();
        EXPECT_TRUE(group.stopToken().stop_requested());
        // The group is left with both results unread: its end must wait for both tasks.
    }
    EXPECT_TRUE(sawStop);
}

TEST(TaskGroup, LeavingTheGroupWithoutCancellingStillEndsEveryTask) {
    std::atomic<int> ended = 0;
    std::latch running(4);
    {
        TaskGroup<int> group(4);
        for (int i = 0; i < 4; ++i) {
            group.add([&](std::stop_token stop) {
                running.count_down();
                Gates never;
                never.pass(0, stop);
                ++ended;
                return 0;
            });
        }
        running.wait();
    }
    EXPECT_EQ(ended.load(), 4);
}
