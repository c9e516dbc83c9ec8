#pragma once

#include <optional>
#include <span>
#include <vector>

#include "korvane/diarizer/offline/utils/VDSPOperations.h"
#include "platform/dsp/Reduction.h"
#include "platform/dsp/Vector.h"

namespace korvane {

// Whether a vector counts as speech: its squares sum to more than 0.01.
inline bool hasEnergy(std::span<const float> v) {
    return platform::dsp::sumOfSquares(v.data(), v.size()) > 0.01f;
}

// The normalised mean of the embeddings as long as the first one, the others skipped; absent
// when there is none or the first is empty.
template <typename Range, typename Embedding>
std::optional<std::vector<float>> normalisedMean(const Range& items, Embedding embeddingOf) {
    if (items.empty()) return std::nullopt;
    const std::size_t length = embeddingOf(*items.begin()).size();
    if (length == 0) return std::nullopt;
    std::vector<float> sum(length, 0.0f);
    float count = 0;
    for (const auto& item : items) {
        const auto& e = embeddingOf(item);
        if (e.size() != length) continue;
        platform::dsp::add(sum.data(), e.data(), sum.data(), length);
        count += 1;
    }
    platform::dsp::divide(sum.data(), count, sum.data(), length);
    return VDSPOperations::l2Normalize(sum);
}

}  // namespace korvane
