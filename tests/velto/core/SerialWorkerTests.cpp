#include "velto/core/SerialWorker.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <atomic>
#include <chrono>
#include <exception>
#include <optional>
#include <thread>

using velto::SerialWorker;

namespace {

struct Outcome {
    std::optional<int> value;
    std::exception_ptr error;
    bool ended = false;
};

QCoro::Task<> record(QCoro::Task<int> task, Outcome& outcome) {
    try {
        outcome.value = co_await std::move(task);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    outcome.ended = true;
}

}  // namespace

// Shut down while one call runs and another waits: the running one finishes,
// the waiting one never runs, and both awaiters resume with Gone.
TEST(SerialWorker, ACallDroppedUnrunAndOneUnderWayBothEndTheirAwaitersWithGone) {
    auto worker = std::make_unique<SerialWorker>();
    std::atomic<bool> running = false, release = false, secondRan = false;
    Outcome first, second;
    auto firstCall = worker->run([&] {
        running = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 1;
    });
    auto firstAwaiter = record(std::move(firstCall), first);
    auto secondCall = worker->run([&] {
        secondRan = true;
        return 2;
    });
    auto secondAwaiter = record(std::move(secondCall), second);
    QDeadlineTimer deadline(10000);
    while (!running && !deadline.hasExpired()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(running);

    std::thread letGo([&release] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release = true;
    });
    worker.reset();  // waits for the first call
    letGo.join();
    while (!(first.ended && second.ended) && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    ASSERT_TRUE(first.ended);
    ASSERT_TRUE(second.ended) << "a call dropped unrun left its awaiter waiting";
    EXPECT_THROW(std::rethrow_exception(first.error), SerialWorker::Gone);
    EXPECT_THROW(std::rethrow_exception(second.error), SerialWorker::Gone);
    EXPECT_FALSE(secondRan);
}
