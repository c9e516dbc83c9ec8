#pragma once

#include <cstdint>
#include <vector>

namespace korvane {

// What one streaming update hands back: speaker probabilities, numSpeakers per model frame.
struct StreamingUpdateResult {
    // The chunk's core frames, which are final.
    std::vector<float> confirmed;
    // The right-context frames after them, which the next chunk predicts again.
    std::vector<float> tentative;
    std::int64_t numSpeakers = 1;

    std::int64_t confirmedFrameCount() const { return static_cast<std::int64_t>(confirmed.size()) / numSpeakers; }
    std::int64_t tentativeFrameCount() const { return static_cast<std::int64_t>(tentative.size()) / numSpeakers; }

    bool operator==(const StreamingUpdateResult&) const = default;
};

}  // namespace korvane
