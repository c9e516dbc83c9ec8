#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace korvane {

// Per-frame values of one segmentation window in one block, row-major: row f holds frame f's
// columns (powerset classes or local speaker slots), so a window costs one allocation however
// many frames it has.
class FrameMatrix {
public:
    FrameMatrix() = default;
    // frames × columns zeros.
    FrameMatrix(std::size_t frames, std::size_t columns) { reset(frames, columns); }
    // Rows as wide as the first one: a shorter row reads as zeros, a longer one is cut.
    static FrameMatrix fromRows(const std::vector<std::vector<float>>& rows);

    std::size_t frameCount() const { return frames_; }
    std::size_t columnCount() const { return columns_; }
    bool empty() const { return frames_ == 0; }
    std::span<float> row(std::size_t frame) { return {values_.data() + frame * columns_, columns_}; }
    std::span<const float> row(std::size_t frame) const { return {values_.data() + frame * columns_, columns_}; }

    // Becomes frames × columns zeros, keeping its storage when that is large enough.
    void reset(std::size_t frames, std::size_t columns);
    // One list per frame.
    std::vector<std::vector<float>> rows() const;

    bool operator==(const FrameMatrix&) const = default;

private:
    std::size_t frames_ = 0;
    std::size_t columns_ = 0;
    std::vector<float> values_;
};

}  // namespace korvane
