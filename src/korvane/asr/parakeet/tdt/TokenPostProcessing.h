#pragma once

#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "korvane/asr/parakeet/AsrTypes.h"

namespace korvane {

class AppLogger;

// What a decoded hypothesis becomes for callers: text, per-token timings, one confidence, and
// the removal of tokens an overlapping window already emitted. The batch recognizer calls these
// with its vocabulary (token id to piece), configuration and logger.
namespace TokenPostProcessing {

using Vocabulary = std::unordered_map<int, std::string>;

// The pieces of the known ids joined, "▁" turned into a space, spaces and tabs trimmed at both ends.
std::string convertTokensToText(std::span<const int> tokenIds, const Vocabulary& vocabulary);

// Timings in seconds, ordered by frame (stably). Empty when there are no ids or the timestamps or
// confidences do not pair up with them; empty durations count as 0 for every token.
std::vector<TokenTiming> createTokenTimings(std::span<const int> tokenIds, std::span<const int> timestamps,
                                            std::span<const float> confidences, std::span<const int> tokenDurations,
                                            const Vocabulary& vocabulary);

// The mean confidence clamped to 0.1 ... 1.0; 0.1 for empty text; 0.5 (with a warning) when the
// confidences do not match the token count.
float calculateConfidence(int tokenCount, bool isEmpty, std::span<const float> tokenConfidences, const AppLogger& logger);

struct Deduplication {
    std::vector<int> deduped;
    int removedCount = 0;

    bool operator==(const Deduplication&) const = default;
};

// Drops from `current` the tokens at its start that `previous` already ends with: a repeated
// punctuation token at the seam, then an exact suffix-prefix overlap (up to maxOverlap tokens), or
// else a duplicate run starting within boundarySearchFrames tokens of `current`.
Deduplication removeDuplicateTokenSequence(std::span<const int> previous, std::span<const int> current, int maxOverlap,
                                           int boundarySearchFrames, const AppLogger& logger);

}  // namespace TokenPostProcessing

}  // namespace korvane
