#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/concurrency/Channel.h"

using platform::concurrency::Channel;

namespace {

std::vector<int> drain(const Channel<int>& channel) {
    std::vector<int> values;
    while (auto value = channel.next()) values.push_back(*value);
    return values;
}

}  // namespace

TEST(Channel, DeliversBufferedValuesInOrderThenEndsAndDropsLateValues) {
    Channel<int> channel;
    Channel<int> sameChannel = channel;
    EXPECT_TRUE(channel.send(1));
    EXPECT_TRUE(sameChannel.send(2));
    channel.finish();
    EXPECT_TRUE(channel.hasEnded());
    EXPECT_FALSE(channel.send(3));
    channel.fail(std::make_exception_ptr(std::runtime_error("late")));  // a second end changes nothing

    EXPECT_EQ(drain(sameChannel), (std::vector<int>{1, 2}));
    EXPECT_EQ(channel.next(), std::nullopt) << "an ended channel stays ended";
    EXPECT_TRUE(channel == sameChannel);
    EXPECT_FALSE(channel == Channel<int>());
}

TEST(Channel, ThrowsTheFailureOnceAfterTheBufferedValues) {
    Channel<int> channel;
    channel.send(7);
    channel.fail(std::make_exception_ptr(std::runtime_error("broken")));
    EXPECT_EQ(channel.next(), 7);
    try {
        channel.next();
        FAIL() << "expected the failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "broken");
    }
    EXPECT_EQ(channel.next(), std::nullopt);
}

TEST(Channel, AReaderWaitsForProducersOnOtherThreads) {
    Channel<int> channel;
    std::vector<std::jthread> producers;
    for (int p = 0; p < 4; ++p) {
        producers.emplace_back([channel, p] {
            for (int i = 0; i < 250; ++i) channel.send(p * 1000 + i);
        });
    }
    std::jthread closer([&producers, channel] {
        for (auto& producer : producers) producer.join();
        channel.finish();
    });
    std::vector<int> values = drain(channel);
    ASSERT_EQ(values.size(), 1000u);
    // Each producer's values arrive in the order it sent them.
    std::vector<int> last(4, -1);
    for (int value : values) {
        EXPECT_GT(value % 1000, last[static_cast<std::size_t>(value / 1000)]);
        last[static_cast<std::size_t>(value / 1000)] = value % 1000;
    }
}

TEST(Channel, AStopEndsTheWaitWithoutAValue) {
    Channel<int> channel;
    std::stop_source stop;
    std::jthread stopper([&stop] { stop.request_stop(); });
    EXPECT_EQ(channel.next(stop.get_token()), std::nullopt);
    EXPECT_FALSE(channel.hasEnded());
    channel.send(5);
    EXPECT_EQ(channel.next(stop.get_token()), 5) << "a waiting value is still delivered after a stop";
}
