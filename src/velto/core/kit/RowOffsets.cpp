#include "velto/core/kit/RowOffsets.h"

#include <algorithm>
#include <bit>

namespace velto::kit {

void RowOffsets::assign(std::size_t count, int height, int gap) {
    count_ = count;
    uniform_ = height;
    gap_ = gap;
    heights_.clear();
    heights_.shrink_to_fit();
    tree_.clear();
    tree_.shrink_to_fit();
}

void RowOffsets::assign(const std::vector<int>& heights, int gap) {
    count_ = heights.size();
    heights_ = heights;
    gap_ = gap;
    build();
}

void RowOffsets::build() {
    const std::size_t n = heights_.size();
    tree_.assign(n + 1, 0);
    for (std::size_t i = 1; i <= n; ++i) tree_[i] += std::int64_t(heights_[i - 1]) + gap_;
    // Each node passes its sum to its parent once: linear, not n log n.
    for (std::size_t i = 1; i <= n; ++i)
        if (const std::size_t parent = i + (i & (~i + 1)); parent <= n) tree_[parent] += tree_[i];
    highBit_ = n == 0 ? 0 : std::bit_floor(n);
}

void RowOffsets::setHeight(std::size_t row, int height) {
    const std::int64_t change = std::int64_t(height) - this->height(row);
    if (change == 0) return;
    if (heights_.empty()) {
        heights_.assign(count_, uniform_);
        build();
    }
    heights_[row] = height;
    for (std::size_t i = row + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += change;
}

std::int64_t RowOffsets::top(std::size_t row) const {
    if (heights_.empty()) return std::int64_t(std::min(row, count_)) * (std::int64_t(uniform_) + gap_);
    std::int64_t sum = 0;
    for (std::size_t i = std::min(row, count()); i > 0; i -= i & (~i + 1)) sum += tree_[i];
    return sum;
}

std::int64_t RowOffsets::total() const {
    return count() == 0 ? 0 : top(count()) - gap_;
}

std::size_t RowOffsets::rowAt(std::int64_t y) const {
    if (heights_.empty()) {
        const std::int64_t slot = std::int64_t(uniform_) + gap_;
        return slot <= 0 || y < 0 ? (y < 0 ? 0 : count_ - 1) : std::size_t(std::min<std::int64_t>(y / slot, std::int64_t(count_) - 1));
    }
    // The number of whole rows (with their gaps) that end at or above y.
    std::size_t rows = 0;
    std::int64_t left = y;
    for (std::size_t step = highBit_; step > 0; step >>= 1) {
        if (rows + step <= count() && tree_[rows + step] <= left) {
            rows += step;
            left -= tree_[rows];
        }
    }
    return std::min(rows, count() - 1);
}

RowOffsets::Range RowOffsets::rowsBetween(std::int64_t from, std::int64_t to) const {
    from = std::max<std::int64_t>(from, 0);
    if (count() == 0 || to <= from || from >= total()) return {};
    return {rowAt(from), rowAt(to - 1) + 1};
}

}  // namespace velto::kit
