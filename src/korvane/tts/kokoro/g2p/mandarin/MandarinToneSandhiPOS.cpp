#include "korvane/tts/kokoro/g2p/mandarin/MandarinToneSandhiPOS.h"

#include <algorithm>
#include <optional>

#include "korvane/tts/kokoro/g2p/mandarin/MandarinToneSandhi.h"

namespace korvane::MandarinToneSandhiPOS {

namespace {

// The range's indices that lie inside a list of `count` syllables; begin == end when none do.
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t size() const { return end - begin; }
};

Span clamped(const WordRange& word, std::size_t count) {
    const auto limit = static_cast<std::int64_t>(count);
    const std::int64_t lower = std::clamp<std::int64_t>(word.lowerBound, 0, limit);
    const std::int64_t upper = std::clamp<std::int64_t>(word.upperBound, lower, limit);
    return {static_cast<std::size_t>(lower), static_cast<std::size_t>(upper)};
}

}  // namespace

void apply(std::vector<MandarinPinyinNormalizer::Syllable>& syllables, const std::vector<WordRange>& words,
           const std::vector<std::string>& tags) {
    const std::size_t count = syllables.size();
    if (count < 2) return;
    std::vector<Span> spans;
    spans.reserve(words.size());
    for (const auto& word : words) spans.push_back(clamped(word, count));

    std::vector<std::optional<std::size_t>> wordOf(count);
    for (std::size_t w = 0; w < spans.size(); ++w)
        for (std::size_t i = spans[w].begin; i < spans[w].end; ++i) wordOf[i] = w;

    for (std::size_t j = 0; j + 1 < count; ++j) {
        auto& current = syllables[j];
        const int next = syllables[j + 1].tone;
        if (current.base == "bu" && current.tone == 4 && next == 4) {
            const bool aBuA = j > 0 && syllables[j - 1].base == syllables[j + 1].base;
            if (!aBuA) current.tone = 2;
        } else if (current.base == "yi" && current.tone == 1) {
            const auto word = wordOf[j];
            const bool numeral = word && spans[*word].size() == 1 && *word < tags.size() && tags[*word] == "m";
            if (numeral) continue;
            if (next == 1 || next == 2 || next == 3) current.tone = 4;
            if (next == 4) current.tone = 2;
        }
    }

    for (const auto& span : spans) MandarinToneSandhi::lowerThirdToneRuns(syllables, span.begin, span.end);

    for (std::size_t k = 0; k + 1 < spans.size(); ++k) {
        const auto& left = spans[k];
        const auto& right = spans[k + 1];
        if (left.size() == 0 || right.size() == 0) continue;
        auto& last = syllables[left.end - 1];
        if (last.tone == 3 && syllables[right.begin].tone == 3) last.tone = 2;
    }
}

}  // namespace korvane::MandarinToneSandhiPOS
