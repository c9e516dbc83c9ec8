#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/concurrency/Stream.h"
#include "platform/concurrency/WorkerThread.h"

namespace {

using platform::concurrency::Stream;
using platform::concurrency::StreamTermination;
using platform::concurrency::WorkerThread;
using IntStream = Stream<int>;

// Every call of the handler, with the thread it ran on.
struct Terminations {
    std::mutex mutex;
    std::vector<StreamTermination> reasons;
    std::vector<std::thread::id> threads;

    std::function<void(StreamTermination)> handler() {
        return [this](StreamTermination reason) {
            std::lock_guard lock(mutex);
            reasons.push_back(reason);
            threads.push_back(std::this_thread::get_id());
        };
    }
};

std::vector<int> drain(const IntStream& stream) {
    std::vector<int> values;
    while (auto value = stream.next()) values.push_back(*value);
    return values;
}

TEST(Stream, DeliversInOrderAndEndsOnceHoweverItEnds) {
    struct Case {
        const char* name;
        std::function<void(const IntStream&, const IntStream::Continuation&)> end;
        std::vector<int> readable;
        StreamTermination reason;
    };
    const std::vector<Case> cases = {
        {"producer finishes", [](auto&, auto& producer) { producer.finish(); }, {1, 2}, StreamTermination::finished},
        {"reader cancels, dropping the buffer", [](auto& reader, auto&) { reader.cancel(); }, {}, StreamTermination::cancelled},
        {"stop requested before the read",
         [](auto& reader, auto&) {
             std::stop_source stop;
             stop.request_stop();
             EXPECT_EQ(reader.next(stop.get_token()), std::nullopt);
         },
         {},
         StreamTermination::cancelled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Terminations terminations;
        auto [reader, producer] = IntStream::make();
        producer.setOnTermination(terminations.handler());
        EXPECT_TRUE(producer.yield(1));
        EXPECT_TRUE(producer.yield(2));
        c.end(reader, producer);
        EXPECT_FALSE(producer.yield(3));
        producer.finish();
        reader.cancel();
        EXPECT_EQ(drain(reader), c.readable);
        EXPECT_EQ(terminations.reasons, std::vector<StreamTermination>{c.reason});
    }
}

TEST(Stream, ThrowsTheFailureOnceAfterTheValuesSentBeforeIt) {
    auto [reader, producer] = IntStream::make();
    producer.yield(7);
    producer.fail(std::make_exception_ptr(std::runtime_error("broken")));
    EXPECT_EQ(reader.next(), 7);
    EXPECT_THROW(reader.next(), std::runtime_error);
    EXPECT_EQ(reader.next(), std::nullopt);
}

TEST(Stream, ReleasingTheLastReaderCancelsAndTheLastProducerFinishes) {
    Terminations terminations;
    {
        auto [reader, producer] = IntStream::make();
        producer.setOnTermination(terminations.handler());
        std::vector<StreamTermination> seenAtRelease;
        producer.keepWhileRead(std::shared_ptr<int>(new int(0), [&](int* owner) {
            seenAtRelease = terminations.reasons;
            delete owner;
        }));
        const IntStream::Weak weak(reader);
        auto copy = std::make_unique<IntStream>(reader);
        reader = IntStream::make().first;  // the first handle goes; the copy keeps the stream
        EXPECT_TRUE(producer.yield(1));
        EXPECT_EQ(weak.lock().next(), 1) << "a weak handle reads while a reader exists";
        copy.reset();
        EXPECT_FALSE(producer.yield(2));
        EXPECT_EQ(weak.lock().next(), std::nullopt);
        EXPECT_EQ(terminations.reasons, std::vector<StreamTermination>{StreamTermination::cancelled});
        EXPECT_EQ(seenAtRelease, terminations.reasons) << "the readers' owner goes after the handler ran";
    }
    std::optional<IntStream> reader;
    {
        auto made = IntStream::make();
        reader = made.first;
        made.second.yield(4);
    }
    EXPECT_EQ(drain(*reader), std::vector<int>{4}) << "the producer's release finishes after its values";
}

TEST(Stream, AHandlerSetAfterTheEndRunsAtOnce) {
    Terminations terminations;
    auto [reader, producer] = IntStream::make();
    reader.cancel();
    producer.setOnTermination(terminations.handler());
    EXPECT_EQ(terminations.reasons, std::vector<StreamTermination>{StreamTermination::cancelled});
}

TEST(Stream, AStopWhileWaitingCancelsOnTheReadersThread) {
    Terminations terminations;
    auto [reader, producer] = IntStream::make();
    producer.setOnTermination(terminations.handler());
    std::stop_source stop;
    std::optional<int> read = 0;
    std::thread waiter([&, reader = reader] { read = reader.next(stop.get_token()); });
    const auto waiterId = waiter.get_id();
    stop.request_stop();
    waiter.join();
    EXPECT_EQ(read, std::nullopt);
    EXPECT_FALSE(producer.yield(1));
    EXPECT_EQ(terminations.threads, std::vector<std::thread::id>{waiterId});
}

TEST(WorkerThread, StoppingFromAnotherThreadWaitsForTheBody) {
    std::atomic<bool> ended = false;
    WorkerThread worker([&](std::stop_token stop) {
        while (!stop.stop_requested()) std::this_thread::yield();
        ended = true;
    });
    EXPECT_FALSE(worker.isCurrentThread());
    worker.stop();
    EXPECT_TRUE(ended);
}

TEST(WorkerThread, AStreamEndedOnItsOwnThreadOnlyRequestsTheStop) {
    // The handler owns the worker, so it also runs the worker's destructor on its own thread.
    auto [reader, producer] = IntStream::make();
    std::latch handlerSet(1);
    auto stopSeen = std::make_shared<std::atomic<int>>(0);  // 1 no stop, 2 stop; outlives the test
    auto worker = std::make_shared<WorkerThread>([&handlerSet, stopSeen, producer = producer](std::stop_token stop) {
        handlerSet.wait();
        producer.yield(1);
        producer.finish();
        stopSeen->store(stop.stop_requested() ? 2 : 1);
        stopSeen->notify_all();
    });
    std::atomic<bool> ranOnWorker = false;
    producer.setOnTermination([worker, &ranOnWorker](StreamTermination) {
        ranOnWorker = worker->isCurrentThread();
        worker->stop();
    });
    worker.reset();
    handlerSet.count_down();
    EXPECT_EQ(drain(reader), std::vector<int>{1});
    stopSeen->wait(0);
    EXPECT_TRUE(ranOnWorker);
    EXPECT_EQ(stopSeen->load(), 2);
}

}  // namespace
