#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace korvane {

// Asks a synthesizer to pronounce one word of a text with the given phonemes.
struct TtsPhoneticOverride {
    // The words that end before the word, counted over the processed text.
    std::size_t wordIndex = 0;
    // The phoneme text split at blanks.
    std::vector<std::string> tokens;
    // The phoneme text as single Unicode scalars, blanks included.
    std::vector<std::string> scalarTokens;
    // The phoneme text exactly as given.
    std::string raw;
    // The word, trimmed of blanks and tabs.
    std::string word;

    bool operator==(const TtsPhoneticOverride&) const = default;
};

}  // namespace korvane
