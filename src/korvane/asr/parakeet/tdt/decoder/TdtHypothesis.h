#pragma once

#include <optional>
#include <vector>

#include "korvane/asr/parakeet/tdt/decoder/TdtDecoderState.h"

namespace korvane {

// What one decode call found. The four per-token lists have equal length and share indices.
struct TdtHypothesis {
    float score = 0;             // sum of the recorded tokens' confidences
    std::vector<int> ySequence;  // token ids in decoding order
    // The state as the call began; it shares that state's arrays, which hold their latest values.
    std::optional<TdtDecoderState> decState;
    std::vector<int> timestamps;        // global encoder frame of each token
    std::vector<int> tokenDurations;    // frames advanced after each token
    std::vector<float> tokenConfidences;  // each in [0, 1]
    std::optional<int> lastToken;       // last non-blank token decoded, recorded or not
};

}  // namespace korvane
