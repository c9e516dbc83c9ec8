#include "korvane/tts/kokoro/g2p/mandarin/MandarinToneSandhi.h"

#include <cstddef>

namespace korvane::MandarinToneSandhi {

void apply(std::vector<MandarinPinyinNormalizer::Syllable>& syllables) {
    if (syllables.size() < 2) return;
    // A pair only rewrites its first syllable, so every follower is still as it was.
    for (std::size_t i = 1; i < syllables.size(); ++i) {
        auto& current = syllables[i - 1];
        const int next = syllables[i].tone;
        if (current.base == "bu" && current.tone == 4 && next == 4) {
            current.tone = 2;
        } else if (current.base == "yi" && current.tone == 1) {
            if (next == 1 || next == 2 || next == 3) current.tone = 4;
            if (next == 4) current.tone = 2;
        }
    }
    lowerThirdToneRuns(syllables, 0, syllables.size());
}

void lowerThirdToneRuns(std::vector<MandarinPinyinNormalizer::Syllable>& syllables, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end;) {
        if (syllables[i].tone != 3) {
            ++i;
            continue;
        }
        std::size_t runEnd = i;
        while (runEnd < end && syllables[runEnd].tone == 3) ++runEnd;
        for (std::size_t k = i; k + 1 < runEnd; ++k) syllables[k].tone = 2;
        i = runEnd;
    }
}

}  // namespace korvane::MandarinToneSandhi
