#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/dsp/Memory.h"

TEST(Memory, LargeBlocksAreAlignedZeroedWhenAskedAndWholeUntilFreed) {
    constexpr std::size_t megabyte = std::size_t{1} << 20;
    for (std::size_t bytes : {std::size_t{0}, std::size_t{100}, 2 * megabyte - 1, 2 * megabyte, 5 * megabyte + 3}) {
        SCOPED_TRACE(bytes);
        // Dirty memory handed back first, so a block that is not cleared would show it.
        void* dirty = platform::dsp::allocateLarge(bytes);
        ASSERT_NE(dirty, nullptr);
        std::memset(dirty, 0xA5, bytes);
        platform::dsp::freeLarge(dirty);
        auto* p = static_cast<unsigned char*>(platform::dsp::allocateLarge(bytes, true));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % (bytes >= 2 * megabyte ? 2 * megabyte : 64), 0u);
        std::size_t nonzero = 0;
        for (std::size_t i = 0; i < bytes; ++i) nonzero += p[i] != 0;
        EXPECT_EQ(nonzero, 0u);
        std::memset(p, 1, bytes);  // every byte is there to be written
        platform::dsp::freeLarge(p);
    }
    platform::dsp::freeLarge(nullptr);
}
