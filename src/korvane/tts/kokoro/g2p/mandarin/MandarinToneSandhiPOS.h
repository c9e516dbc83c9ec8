#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "korvane/tts/kokoro/g2p/mandarin/MandarinPinyinNormalizer.h"

// The tone changes of the plain variant, informed by word boundaries and part-of-speech tags.
namespace korvane::MandarinToneSandhiPOS {

// A word: the half-open range of its syllable indices.
struct WordRange {
    std::int64_t lowerBound = 0;
    std::int64_t upperBound = 0;
};

// "bu" 4 before a 4 becomes 2 except between two syllables of the same base (A-bu-A); "yi" 1
// follows the plain rules unless it is a one-syllable word tagged "m". Third tones are lowered
// inside each word, then at each boundary between two words. Callers should pass one tag per word
// and ranges inside the list; where they don't, the parts of ranges outside the list and the words
// or tags beyond the shorter list are ignored.
void apply(std::vector<MandarinPinyinNormalizer::Syllable>& syllables, const std::vector<WordRange>& words,
           const std::vector<std::string>& tags);

}  // namespace korvane::MandarinToneSandhiPOS
