#include <gtest/gtest.h>

#include <thread>

#include "EngineFixtures.h"
#include "velto/core/engines/BufferHandOver.h"

using velto::BufferHandOver;

TEST(BufferHandOver, DeliversCopiesInOrderAcrossThreadsWhateverTheirSizes) {
    BufferHandOver handOver;
    constexpr int count = 20000;
    std::vector<float> seen;
    std::vector<std::uint32_t> lengths;
    std::thread consumer([&] {
        while (const auto* buffer = handOver.next()) {
            seen.push_back(buffer->floatChannelData(0)[0]);
            lengths.push_back(buffer->frameLength());
        }
    });
    auto buffer = enginetest::monoBuffer(std::vector<float>(512));
    for (int i = 0; i < count; ++i) {
        // Every hundredth buffer is shorter: recycled buffers of the other size are not reused.
        buffer.setFrameLength(i % 100 == 0 ? 128 : 512);
        buffer.floatChannelData(0)[0] = float(i);
        ASSERT_TRUE(handOver.push(buffer));
        // The producer's buffer is its own again at once.
        buffer.floatChannelData(0)[0] = -1;
    }
    handOver.close();
    consumer.join();
    ASSERT_EQ(seen.size(), std::size_t(count));
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(seen[i], float(i));
        ASSERT_EQ(lengths[i], i % 100 == 0 ? 128u : 512u);
    }
}

TEST(BufferHandOver, ClosingKeepsWhatIsQueuedAndRefusesMore) {
    BufferHandOver handOver;
    EXPECT_TRUE(handOver.push(enginetest::monoBuffer({1, 2})));
    EXPECT_FALSE(handOver.push(enginetest::monoBuffer({})));
    handOver.close();
    EXPECT_FALSE(handOver.push(enginetest::monoBuffer({3})));
    const auto* first = handOver.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->frameLength(), 2u);
    EXPECT_FALSE(handOver.next());
}

TEST(BufferHandOver, ASleepingConsumerIsWokenForEveryBuffer) {
    // No polling: the consumer sleeps whenever the queue is empty, so pushes
    // keep meeting a consumer about to sleep or asleep. A lost wake-up hangs.
    BufferHandOver handOver(0);
    constexpr int count = 3000;
    std::atomic<int> taken = 0;
    std::thread consumer([&] {
        while (handOver.next()) ++taken;
    });
    for (int i = 0; i < count; ++i) {
        handOver.push(enginetest::monoBuffer({float(i)}));
        std::this_thread::yield();
    }
    handOver.close();
    consumer.join();
    EXPECT_EQ(taken, count);
}
