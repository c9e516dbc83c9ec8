#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace platform::ml {
class MultiArray;
}

namespace korvane {

// The scores (0, t, v) of a model output of rank 3 or more as T rows of V values: a view of the
// array's storage when its rows are contiguous float32, else a float32 copy. An array without
// elements has no rows, unless it has no classes: then each of its rows is empty.
class CtcLogitRows {
public:
    explicit CtcLogitRows(const platform::ml::MultiArray& logits);

    std::size_t frames() const { return frames_; }
    std::size_t classes() const { return classes_; }
    std::span<const float> row(std::size_t t) const { return {data_ + t * rowStride_, classes_}; }

private:
    std::vector<float> copy_;
    const float* data_ = nullptr;
    std::size_t frames_ = 0;
    std::size_t classes_ = 0;
    std::size_t rowStride_ = 0;
};

// Throws std::invalid_argument unless the array has rank 3 and float32 elements.
void requireCtcOutputArray(const platform::ml::MultiArray& logProbs);

// Index of the largest score, scanning up from −∞ and replacing only on a strictly larger one:
// the first maximum wins and a row without a score above −∞ gives 0.
std::size_t ctcArgMax(std::span<const float> scores);

// Greedy class ids of the rows: blanks dropped, a class equal to the previous row's class
// collapsed (the previous class counts even when it was the blank).
std::vector<int> ctcGreedyTokenIds(const CtcLogitRows& rows, int blankId);

}  // namespace korvane
