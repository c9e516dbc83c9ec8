#pragma once

#include <optional>
#include <string>
#include <string_view>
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

    // A JSON object keyed by the field names; all five keys are required when read.
    std::string toJSON() const;
    // Throws DecodingError.
    static TokenTiming fromJSON(std::string_view json);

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

    // Real-time factor, in single precision; infinite or not a number for a zero processing time.
    float rtfx() const;

    // A copy with the text replaced and both term lists set; everything else is kept.
    ASRResult withRescoring(std::string newText, std::optional<std::vector<std::string>> detected,
                            std::optional<std::vector<std::string>> applied) const;

    // A JSON object keyed by the field names: the first four always, the optional ones when present.
    std::string toJSON() const;
    // Requires the first four keys. Throws DecodingError.
    static ASRResult fromJSON(std::string_view json);

    bool operator==(const ASRResult&) const = default;
};

}  // namespace korvane
