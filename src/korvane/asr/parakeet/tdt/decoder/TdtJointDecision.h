#pragma once

#include <optional>
#include <vector>

namespace korvane {

// What one step of the joint network decided.
struct TdtJointDecision {
    int token = 0;
    float probability = 0;  // as the network gives it, not clamped
    int durationBin = 0;    // a duration class, mapped to frames by TdtDurationMapping
    // Both absent or both present with equal lengths.
    std::optional<std::vector<int>> topKIds;
    std::optional<std::vector<float>> topKLogits;
};

}  // namespace korvane
