#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "platform/dsp/StridedCopy.h"

using platform::dsp::copyStrided;

TEST(StridedCopy, CopiesPaddedRowsTransposesBroadcastsAndReverses) {
    std::vector<float> source(24);
    std::iota(source.begin(), source.end(), 0.0f);

    // [2, 3] rows padded to 4 into a dense [2, 3] block.
    std::vector<float> dense(6, -1);
    copyStrided(dense.data(), std::vector<std::ptrdiff_t>{3, 1}, source.data(), std::vector<std::ptrdiff_t>{4, 1}, std::vector<std::size_t>{2, 3}, 4);
    EXPECT_EQ(dense, (std::vector<float>{0, 1, 2, 4, 5, 6}));

    // Transpose of a [2, 3] block.
    std::vector<float> transposed(6, -1);
    copyStrided(transposed.data(), std::vector<std::ptrdiff_t>{2, 1}, source.data(), std::vector<std::ptrdiff_t>{1, 3}, std::vector<std::size_t>{3, 2}, 4);
    EXPECT_EQ(transposed, (std::vector<float>{0, 3, 1, 4, 2, 5}));

    // A row repeated (source stride 0) and a reversed walk.
    std::vector<float> repeated(6, -1);
    copyStrided(repeated.data(), std::vector<std::ptrdiff_t>{3, 1}, source.data() + 5, std::vector<std::ptrdiff_t>{0, -1}, std::vector<std::size_t>{2, 3}, 4);
    EXPECT_EQ(repeated, (std::vector<float>{5, 4, 3, 5, 4, 3}));

    // Rank 0 copies one element; an empty dimension copies nothing.
    float one = -1;
    copyStrided(&one, {}, source.data() + 7, {}, {}, 4);
    EXPECT_EQ(one, 7);
    copyStrided(dense.data(), std::vector<std::ptrdiff_t>{1}, source.data(), std::vector<std::ptrdiff_t>{1}, std::vector<std::size_t>{0}, 4);
    EXPECT_EQ(dense[0], 0);
}

TEST(StridedCopy, ManyDimensionsAndOddElementSizes) {
    // Rank 10 with every dimension 2 and a 3-byte element: walks past the small index buffer.
    std::vector<std::size_t> shape(10, 2);
    std::vector<std::ptrdiff_t> dense(10), gapped(10);
    std::ptrdiff_t d = 1, g = 1;
    for (std::size_t i = 10; i-- > 0;) {
        dense[i] = d;
        gapped[i] = g;
        d *= 2;
        g *= 3;
    }
    std::vector<unsigned char> source(static_cast<std::size_t>(g) * 3);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<unsigned char>(i * 7);
    std::vector<unsigned char> out(1024 * 3);
    copyStrided(out.data(), dense, source.data(), gapped, shape, 3);
    // Element 1023 is at gapped offset sum(gapped) in the source.
    std::ptrdiff_t last = 0;
    for (auto s : gapped) last += s;
    for (int byte = 0; byte < 3; ++byte) EXPECT_EQ(out[1023 * 3 + byte], source[static_cast<std::size_t>(last) * 3 + byte]);
    EXPECT_EQ(out[3], source[3]);  // element 1 is the innermost step
}

TEST(StridedCopy, LargeTransposesInTilesAndOnSeveralThreads) {
    // [3, 200, 130] → [3, 130, 200] in 4-byte and 8-byte elements: big enough to go in tiles and
    // to be shared among threads, with edges that are not multiples of a tile.
    const std::size_t batch = 3, rows = 200, columns = 130;
    std::vector<std::uint64_t> source(batch * rows * columns);
    std::iota(source.begin(), source.end(), 0);
    const std::vector<std::size_t> shape{batch, columns, rows};
    const std::vector<std::ptrdiff_t> to{static_cast<std::ptrdiff_t>(rows * columns), static_cast<std::ptrdiff_t>(rows), 1};
    const std::vector<std::ptrdiff_t> from{static_cast<std::ptrdiff_t>(rows * columns), 1, static_cast<std::ptrdiff_t>(columns)};
    std::vector<std::uint64_t> wide(source.size());
    copyStrided(wide.data(), to, source.data(), from, shape, 8);
    std::vector<std::uint32_t> narrowSource(source.begin(), source.end()), narrow(source.size());
    copyStrided(narrow.data(), to, narrowSource.data(), from, shape, 4);
    for (std::size_t b = 0; b < batch; ++b) {
        for (std::size_t c = 0; c < columns; ++c) {
            for (std::size_t r = 0; r < rows; ++r) {
                const std::size_t at = (b * columns + c) * rows + r, expected = (b * rows + r) * columns + c;
                ASSERT_EQ(wide[at], expected) << b << " " << c << " " << r;
                ASSERT_EQ(narrow[at], expected) << b << " " << c << " " << r;
            }
        }
    }
}
