#pragma once

#include <cstddef>
#include <vector>

#include "korvane/tts/kokoro/g2p/mandarin/MandarinPinyinNormalizer.h"

// Tone changes over a run of syllables: "bu" and "yi" before other tones, then third tones.
namespace korvane::MandarinToneSandhi {

// Reads each next syllable's tone as it was before the call: "bu" 4 before a 4 becomes 2; "yi" 1
// becomes 4 before a 1, 2 or 3 and 2 before a 4. Then in every run of two or more third tones all
// but the last become 2.
void apply(std::vector<MandarinPinyinNormalizer::Syllable>& syllables);

// Every run of two or more third tones within [begin, end) takes tone 2 but for its last syllable.
void lowerThirdToneRuns(std::vector<MandarinPinyinNormalizer::Syllable>& syllables, std::size_t begin, std::size_t end);

}  // namespace korvane::MandarinToneSandhi
