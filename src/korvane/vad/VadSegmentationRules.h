#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "korvane/vad/VadTypes.h"

namespace korvane {

// The speech stretches, as padded (start, end) sample pairs, of per-window speech probabilities
// (window i starts at sample i × 4096) in audio of `audioLengthSamples` samples: speech opens at
// `threshold`, ends after enough audio below the configuration's negative threshold, is dropped
// when short and split at the best remembered pause when long. Throws std::invalid_argument for
// settings outside their ranges.
std::vector<std::pair<std::int64_t, std::int64_t>> detectSpeechSampleRanges(std::span<const float> probabilities,
                                                                            std::int64_t audioLengthSamples, float threshold,
                                                                            const VadSegmentationConfig& config);

}  // namespace korvane
