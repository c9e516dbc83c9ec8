#include "korvane/asr/parakeet/slidingwindow/ctc/CtcDecoding.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "korvane/asr/parakeet/slidingwindow/ctc/CtcLogitRows.h"
#include "korvane/asr/parakeet/tdt/TokenPostProcessing.h"
#include "platform/ml/MultiArray.h"

namespace korvane {

CtcLogitRows::CtcLogitRows(const platform::ml::MultiArray& logits) {
    const auto& shape = logits.shape();
    if (shape.size() < 3) return;
    frames_ = shape[1];
    classes_ = shape[2];
    if (logits.count() == 0) {
        if (classes_ != 0) frames_ = 0;  // rows of no classes remain rows; anything else has no scores to read
        return;
    }
    const auto& strides = logits.strides();
    if (logits.dataType() == platform::ml::MultiArrayDataType::float32 && (strides[2] == 1 || classes_ <= 1)) {
        data_ = logits.data<const float>();
        rowStride_ = strides[1];
        return;
    }
    std::size_t inner = 1;  // elements per class: (0, t, v, 0, ...) is logical index (t·V + v)·inner
    for (std::size_t d = 3; d < shape.size(); ++d) inner *= shape[d];
    copy_.resize(frames_ * classes_);
    for (std::size_t t = 0; t < frames_; ++t) {
        for (std::size_t v = 0; v < classes_; ++v) copy_[t * classes_ + v] = static_cast<float>(logits.value((t * classes_ + v) * inner));
    }
    data_ = copy_.data();
    rowStride_ = classes_;
}

std::size_t ctcArgMax(std::span<const float> scores) {
    std::size_t best = 0;
    float bestScore = -std::numeric_limits<float>::infinity();
    for (std::size_t v = 0; v < scores.size(); ++v) {
        if (scores[v] > bestScore) {
            bestScore = scores[v];
            best = v;
        }
    }
    return best;
}

std::vector<int> ctcGreedyTokenIds(const CtcLogitRows& rows, int blankId) {
    std::vector<int> ids;
    int previous = -1;
    for (std::size_t t = 0; t < rows.frames(); ++t) {
        const int best = static_cast<int>(ctcArgMax(rows.row(t)));
        if (best != blankId && best != previous) ids.push_back(best);
        previous = best;
    }
    return ids;
}

float CtcBeam::totalAcoustic() const {
    return logAddExp(pBlank, pNonBlank);
}

float logAddExp(float a, float b) {
    constexpr float negativeInfinity = -std::numeric_limits<float>::infinity();
    if (a == negativeInfinity) return b;
    if (b == negativeInfinity) return a;
    const float m = a > b ? a : b;
    return m + std::log(std::exp(a - m) + std::exp(b - m));
}

std::string decodeCtcTokenIds(std::span<const int> ids, const CtcVocabulary& vocabulary) {
    return TokenPostProcessing::convertTokensToText(ids, vocabulary);
}

std::string ctcGreedyDecode(const std::vector<std::vector<float>>& logProbs, const CtcVocabulary& vocabulary, int blankId) {
    std::vector<int> ids;
    int previous = -1;
    for (const auto& frame : logProbs) {
        if (frame.empty()) continue;
        const int best = static_cast<int>(ctcArgMax(frame));
        if (best != blankId && best != previous) ids.push_back(best);
        previous = best;
    }
    return decodeCtcTokenIds(ids, vocabulary);
}

void requireCtcOutputArray(const platform::ml::MultiArray& logProbs) {
    if (logProbs.shape().size() != 3 || logProbs.dataType() != platform::ml::MultiArrayDataType::float32) {
        throw std::invalid_argument("CTC decoding needs a [1, T, V] float32 array");
    }
}

std::string ctcGreedyDecode(const platform::ml::MultiArray& logProbs, const CtcVocabulary& vocabulary, int blankId) {
    requireCtcOutputArray(logProbs);
    return decodeCtcTokenIds(ctcGreedyTokenIds(CtcLogitRows(logProbs), blankId), vocabulary);
}

}  // namespace korvane
