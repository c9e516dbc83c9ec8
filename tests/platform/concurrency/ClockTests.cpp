#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/concurrency/Clock.h"
#include "support/ManualClock.h"

using namespace std::chrono_literals;

TEST(SystemClock, RunsCallsInDueOrderAndSkipsStoppedOnes) {
    platform::concurrency::SystemClock clock;
    std::mutex mutex;
    std::condition_variable done;
    std::vector<std::string> calls;
    auto record = [&](std::string name) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(name));
        done.notify_all();
    };
    std::stop_source cancelled;
    clock.schedule(
        20ms, [&] { record("cancelled"); }, cancelled.get_token());
    // Far enough off that a late start on a loaded machine still runs "second" first.
    clock.schedule(1s, [&] { record("last"); });
    // A call may schedule another; a delay below zero means at once.
    clock.schedule(-5ms, [&] {
        record("first");
        clock.schedule(0ms, [&] { record("second"); });
    });
    cancelled.request_stop();

    std::unique_lock lock(mutex);
    ASSERT_TRUE(done.wait_for(lock, 10s, [&] { return calls.size() == 3; }));
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "last"}));
}

TEST(SystemClock, CallsWaitingAtDestructionNeverRun) {
    bool ran = false;
    {
        platform::concurrency::SystemClock clock;
        clock.schedule(1h, [&] { ran = true; });
    }
    EXPECT_FALSE(ran);
}

TEST(ManualClock, AdvanceRunsDueCallsAtTheirTimes) {
    testsupport::ManualClock clock;
    const auto start = clock.now();
    std::vector<std::pair<std::string, std::chrono::nanoseconds>> calls;
    auto record = [&](std::string name) { calls.emplace_back(std::move(name), clock.now() - start); };
    std::stop_source stopped;
    clock.schedule(3s, [&] { record("three"); });
    clock.schedule(1s, [&] {
        record("one");
        clock.schedule(1s, [&] { record("two"); });
        clock.schedule(5s, [&] { record("six"); });
    });
    clock.schedule(
        2s, [&] { record("stopped"); }, stopped.get_token());
    stopped.request_stop();
    EXPECT_EQ(clock.pendingCount(), 2u);

    clock.advance(999ms);
    EXPECT_TRUE(calls.empty());
    clock.advance(3s);
    EXPECT_EQ(calls, (std::vector<std::pair<std::string, std::chrono::nanoseconds>>{{"one", 1s}, {"two", 2s}, {"three", 3s}}));
    EXPECT_EQ(clock.now() - start, 3999ms);
    EXPECT_EQ(clock.pendingCount(), 1u);
    clock.advance(3s);
    EXPECT_EQ(calls.back(), (std::pair<std::string, std::chrono::nanoseconds>{"six", 6s}));
}
