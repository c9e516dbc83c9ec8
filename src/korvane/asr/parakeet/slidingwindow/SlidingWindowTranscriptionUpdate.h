#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "korvane/asr/parakeet/AsrTypes.h"

namespace korvane {

// What one decoded window adds to a live transcription.
struct SlidingWindowTranscriptionUpdate {
    std::string text;  // the text of the window's new tokens
    bool isConfirmed = false;
    float confidence = 0;
    std::chrono::system_clock::time_point timestamp;  // when the update was made
    std::vector<int> tokenIds;                        // the tokens the window added
    std::vector<TokenTiming> tokenTimings;            // seconds from the start of the stream

    // The token texts of tokenTimings, in order.
    std::vector<std::string> tokens() const {
        std::vector<std::string> texts;
        texts.reserve(tokenTimings.size());
        for (const auto& timing : tokenTimings) texts.push_back(timing.token);
        return texts;
    }

    bool operator==(const SlidingWindowTranscriptionUpdate&) const = default;
};

}  // namespace korvane
