#include "korvane/diarizer/offline/core/FrameMatrix.h"

#include <algorithm>

namespace korvane {

FrameMatrix FrameMatrix::fromRows(const std::vector<std::vector<float>>& rows) {
    FrameMatrix matrix(rows.size(), rows.empty() ? 0 : rows.front().size());
    for (std::size_t f = 0; f < rows.size(); ++f) {
        const auto target = matrix.row(f);
        std::copy_n(rows[f].begin(), std::min(rows[f].size(), target.size()), target.begin());
    }
    return matrix;
}

void FrameMatrix::reset(std::size_t frames, std::size_t columns) {
    values_.assign(frames * columns, 0.0f);
    frames_ = frames;
    columns_ = columns;
}

std::vector<std::vector<float>> FrameMatrix::rows() const {
    std::vector<std::vector<float>> nested;
    nested.reserve(frames_);
    for (std::size_t f = 0; f < frames_; ++f) {
        const auto values = row(f);
        nested.emplace_back(values.begin(), values.end());
    }
    return nested;
}

}  // namespace korvane
