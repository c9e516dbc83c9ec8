#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velto::kit {

// The places of a long list's rows, from their heights alone: where each row
// starts, which row lies at a point, which rows a stretch shows. Each row
// takes its height and then a gap of `gap` (none after the last). Rows all of
// one height cost nothing per row; once one differs, filling costs one pass
// over the rows, and changing one height and every question cost O(log N), so
// a list of any length scrolls and edits at the price of the rows in view.
// Logical pixels, y down from the first row's top.
class RowOffsets {
public:
    // Rows [first, last), in order.
    struct Range {
        std::size_t first = 0;
        std::size_t last = 0;
        bool empty() const { return first >= last; }
        std::size_t size() const { return empty() ? 0 : last - first; }
        bool contains(std::size_t row) const { return row >= first && row < last; }
        bool operator==(const Range&) const = default;
    };

    // `count` rows of one height, kept as that alone until one differs.
    void assign(std::size_t count, int height, int gap = 0);
    // One row per height.
    void assign(const std::vector<int>& heights, int gap = 0);
    void setHeight(std::size_t row, int height);

    std::size_t count() const { return count_; }
    int height(std::size_t row) const { return heights_.empty() ? uniform_ : heights_[row]; }
    int gap() const { return gap_; }
    // The top of the row; count() gives the end of the last gap.
    std::int64_t top(std::size_t row) const;
    // From the first row's top to the last row's bottom.
    std::int64_t total() const;
    // The row whose height or following gap holds y; y above the first row
    // gives 0, y past the end the last row. Only for a list with rows.
    std::size_t rowAt(std::int64_t y) const;
    // The rows any part of which lies in [from, to).
    Range rowsBetween(std::int64_t from, std::int64_t to) const;

private:
    void build();

    std::size_t count_ = 0;
    int uniform_ = 0;  // every row's height while heights_ is empty
    std::vector<int> heights_;
    std::vector<std::int64_t> tree_;  // Fenwick sums of height + gap, 1-based
    std::size_t highBit_ = 0;         // the largest power of two not above count()
    int gap_ = 0;
};

}  // namespace velto::kit
