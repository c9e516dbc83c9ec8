#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/dsp/ComputeThreads.h"

using platform::dsp::parallelFor;

namespace {

// Restores the budget the process had.
struct BudgetGuard {
    std::size_t saved = platform::dsp::computeThreadBudget();
    explicit BudgetGuard(std::size_t threads) { platform::dsp::setComputeThreadBudget(threads); }
    ~BudgetGuard() { platform::dsp::setComputeThreadBudget(saved); }
};

// Counts the bodies running at once.
struct Occupancy {
    std::atomic<int> now{0}, most{0};
    void enter() {
        const int n = ++now;
        for (int seen = most.load(); n > seen && !most.compare_exchange_weak(seen, n);) {
        }
    }
    void leave() { --now; }
};

}  // namespace

TEST(ComputeThreads, EveryItemRunsOnceInRangesOfAtLeastTheGrain) {
    const BudgetGuard budget(4);
    for (std::size_t count : {0, 1, 7, 64, 1000, 4099}) {
        for (std::size_t grain : {1, 3, 100}) {
            std::vector<std::atomic<int>> seen(count);
            std::mutex mutex;
            std::vector<std::pair<std::size_t, std::size_t>> ranges;
            parallelFor(count, grain, [&](std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i) ++seen[i];
                std::lock_guard lock(mutex);
                ranges.emplace_back(begin, end);
            });
            for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(seen[i], 1) << count << " " << grain << " " << i;
            for (auto [begin, end] : ranges) EXPECT_TRUE(end - begin >= grain || (begin == 0 && end == count)) << begin << " " << end;
        }
    }
}

TEST(ComputeThreads, CallersInScopesShareTheBudget) {
    const BudgetGuard budget(3);
    Occupancy occupancy;
    std::atomic<int> released{0};
    // Both callers count before either loops: a thread entering its scope is never held back,
    // only helpers are.
    std::latch counted(2);
    auto caller = [&] {
        const platform::dsp::ComputeScope scope;
        counted.arrive_and_wait();
        for (int round = 0; round < 50; ++round) {
            parallelFor(64, 1, [&](std::size_t begin, std::size_t end) {
                occupancy.enter();
                for (std::size_t i = begin; i < end; ++i) released.fetch_add(1, std::memory_order_relaxed);
                occupancy.leave();
            });
        }
    };
    std::vector<std::thread> callers;
    for (int i = 0; i < 2; ++i) callers.emplace_back(caller);
    for (auto& t : callers) t.join();
    EXPECT_EQ(released, 2 * 50 * 64);
    EXPECT_LE(occupancy.most, 3);
}

TEST(ComputeThreads, WithABudgetOfOneEverythingRunsOnTheCaller) {
    const BudgetGuard budget(1);
    std::set<std::thread::id> threads;
    parallelFor(100, 1, [&](std::size_t, std::size_t) { threads.insert(std::this_thread::get_id()); });
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST(ComputeThreads, LoopsInsideARangeRunOnItsThread) {
    const BudgetGuard budget(4);
    std::atomic<bool> crossed{false};
    parallelFor(16, 1, [&](std::size_t, std::size_t) {
        const auto outer = std::this_thread::get_id();
        parallelFor(100, 1, [&](std::size_t, std::size_t) {
            if (std::this_thread::get_id() != outer) crossed = true;
        });
    });
    EXPECT_FALSE(crossed);
}

TEST(ComputeThreads, TheFirstExceptionReachesTheCallerAndThePoolGoesOn) {
    const BudgetGuard budget(4);
    EXPECT_THROW(parallelFor(64, 1,
                             [&](std::size_t begin, std::size_t) {
                                 if (begin >= 32) throw std::runtime_error("piece failed");
                             }),
                 std::runtime_error);
    std::atomic<std::size_t> sum{0};
    parallelFor(1000, 1, [&](std::size_t begin, std::size_t end) { sum += end - begin; });
    EXPECT_EQ(sum, 1000u);
}
