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
