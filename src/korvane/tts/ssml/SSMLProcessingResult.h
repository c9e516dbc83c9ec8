#pragma once

#include <string>
#include <vector>

#include "korvane/tts/ssml/TtsPhoneticOverride.h"

namespace korvane {

// Text with its SSML elements replaced, and the pronunciations its phoneme elements asked for.
struct SSMLProcessingResult {
    std::string text;
    // Ascending by word index.
    std::vector<TtsPhoneticOverride> phoneticOverrides;

    bool operator==(const SSMLProcessingResult&) const = default;
};

}  // namespace korvane
