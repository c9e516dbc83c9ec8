#pragma once

#include <vector>

#include "korvane/tts/kokoro/g2p/mandarin/MandarinPinyinNormalizer.h"

namespace korvane::MandarinErhua {

// Folds every "er" syllable into the syllable before it (erhua set, the "er" and its tone
// dropped), working from the end; an "er" after an empty base or after another "er" stays.
void merge(std::vector<MandarinPinyinNormalizer::Syllable>& syllables);

}  // namespace korvane::MandarinErhua
