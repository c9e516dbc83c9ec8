#pragma once

#include <optional>
#include <string>
#include <vector>

#include "korvane/shared/ASRPerformanceMetrics.h"

namespace korvane {

// One emitted token and where it sits in the audio.
struct TokenTiming {
    std::string token;  // the vocabulary piece, word-boundary mark turned into a space
    int tokenId = 0;
    double startTime = 0;  // seconds
    double endTime = 0;    // seconds
    float confidence = 0;

    bool operator==(const TokenTiming&) const = default;
};

// The outcome of one transcription.
struct ASRResult {
    std::string text;
    float confidence = 0;       // mean token confidence, 0.1 ... 1.0
    double duration = 0;        // seconds of audio
    double processingTime = 0;  // seconds
    std::optional<std::vector<TokenTiming>> tokenTimings;
    std::optional<ASRPerformanceMetrics> performanceMetrics;
    std::optional<std::vector<std::string>> ctcDetectedTerms;  // vocabulary terms a keyword spotter found
    std::optional<std::vector<std::string>> ctcAppliedTerms;   // vocabulary terms written into text

    bool operator==(const ASRResult&) const = default;
};

}  // namespace korvane
