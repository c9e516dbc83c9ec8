#include "korvane/tts/kokoro/g2p/mandarin/MandarinErhua.h"

#include <cstddef>

namespace korvane::MandarinErhua {

void merge(std::vector<MandarinPinyinNormalizer::Syllable>& syllables) {
    if (syllables.size() < 2) return;
    for (std::size_t i = syllables.size() - 1; i >= 1;) {
        auto& before = syllables[i - 1];
        if (syllables[i].base == "er" && !before.base.empty() && before.base != "er") {
            before.erhua = true;
            syllables.erase(syllables.begin() + static_cast<std::ptrdiff_t>(i));
            if (i < 2) break;
            i -= 2;
        } else {
            --i;
        }
    }
}

}  // namespace korvane::MandarinErhua
