#include <gtest/gtest.h>

#include <thread>

#include "support/qt/AwaitTask.h"
#include "velto/core/AsyncStream.h"

// A producer on another thread races the consumer's waits: nothing is lost,
// duplicated or reordered, and the end comes after the last value.
TEST(AsyncStream, DeliversEveryValueInOrderAcrossThreads) {
    for (int round = 0; round < 20; ++round) {
        auto stream = std::make_shared<velto::AsyncStream<int>>();
        std::jthread producer([stream] {
            for (int i = 0; i < 500; ++i) stream->yield(i);
            stream->finish();
            stream->yield(-1);  // after the end: dropped
        });
        std::vector<int> received;
        while (auto value = testsupport::awaitTask(stream->next())) received.push_back(*value);
        ASSERT_EQ(received.size(), 500u) << round;
        for (int i = 0; i < 500; ++i) ASSERT_EQ(received[i], i) << round;
    }
}

TEST(AsyncStream, AWaitingConsumerSeesTheEndWhenTheStreamGoes) {
    auto stream = std::make_unique<velto::AsyncStream<std::string>>();
    auto next = stream->next();
    stream.reset();
    EXPECT_EQ(testsupport::awaitTask(std::move(next)), std::nullopt);
}
