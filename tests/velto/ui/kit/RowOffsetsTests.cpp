#include <gtest/gtest.h>

#include <random>

#include "velto/core/kit/RowOffsets.h"

using velto::kit::RowOffsets;

namespace {

// The same questions answered by adding up every row.
struct Naive {
    std::vector<int> heights;
    int gap;
    std::int64_t top(std::size_t row) const {
        std::int64_t sum = 0;
        for (std::size_t i = 0; i < row; ++i) sum += heights[i] + gap;
        return sum;
    }
    std::size_t rowAt(std::int64_t y) const {
        std::size_t row = 0;
        while (row + 1 < heights.size() && top(row + 1) <= y) ++row;
        return row;
    }
};

void expectSame(const RowOffsets& offsets, const Naive& naive) {
    ASSERT_EQ(offsets.count(), naive.heights.size());
    for (std::size_t row = 0; row <= naive.heights.size(); ++row) ASSERT_EQ(offsets.top(row), naive.top(row)) << "row " << row;
    ASSERT_EQ(offsets.total(), naive.top(naive.heights.size()) - naive.gap);
    for (std::int64_t y = -3; y < offsets.total() + 5; ++y) ASSERT_EQ(offsets.rowAt(y), naive.rowAt(y)) << "y " << y;
}

}  // namespace

TEST(RowOffsets, PlacesRowsOfMixedHeightsAndFollowsChangesToOne) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> height(0, 40);  // some rows take no room at all
    for (std::size_t count : {1u, 2u, 7u, 64u, 100u}) {
        SCOPED_TRACE(count);
        // Rows of one height first, kept without a place per row, until one changes.
        Naive naive{std::vector<int>(count, 30), 3};
        RowOffsets offsets;
        offsets.assign(count, 30, 3);
        expectSame(offsets, naive);
        const std::size_t first = random() % count;
        naive.heights[first] = 7;
        offsets.setHeight(first, 7);
        expectSame(offsets, naive);

        for (int& h : naive.heights) h = height(random);
        offsets.assign(naive.heights, naive.gap);
        expectSame(offsets, naive);
        for (int change = 0; change < 20; ++change) {
            const std::size_t row = random() % count;
            naive.heights[row] = height(random);
            offsets.setHeight(row, naive.heights[row]);
        }
        expectSame(offsets, naive);
    }
}

TEST(RowOffsets, GivesTheRowsAStretchShows) {
    RowOffsets offsets;
    offsets.assign(10000, 30, 1);  // rows at 0, 31, 62, …
    EXPECT_EQ(offsets.total(), 10000 * 31 - 1);
    struct Case {
        std::int64_t from, to;
        RowOffsets::Range rows;
    };
    for (const Case& c :
         {Case{0, 31, {0, 1}}, Case{0, 32, {0, 2}}, Case{30, 31, {0, 1}} /* the gap belongs to the row above */, Case{-100, 10, {0, 1}},
          Case{310000 - 40, 400000, {9998, 10000}}, Case{310000, 400000, {}}, Case{50, 50, {}}, Case{-10, 0, {}}}) {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
        EXPECT_EQ(offsets.rowsBetween(c.from, c.to), c.rows);
    }
    offsets.setHeight(0, 1000);
    EXPECT_EQ(offsets.top(9999), 9999 * 31 + 970);
    EXPECT_EQ(offsets.rowsBetween(1000, 1032), (RowOffsets::Range{0, 2}));

    offsets.assign(0, 30, 1);
    EXPECT_EQ(offsets.total(), 0);
    EXPECT_TRUE(offsets.rowsBetween(0, 100).empty());
}
