// Vocabulary terms a transcript word, alone or with its following words, may stand for.
#include <algorithm>
#include <cmath>

#include "korvane/asr/parakeet/slidingwindow/customvocabulary/VocabularyRescorer.h"

namespace korvane {

namespace {

// A compound's similarity, lowered by how much its length differs from the text's.
float penalisedSimilarity(const std::string& compound, std::string_view text) {
    const float a = static_cast<float>(VocabularyRescorer::characterCount(compound));
    const float b = static_cast<float>(VocabularyRescorer::characterCount(text));
    const float longer = std::max(a, b);
    const float penalty = longer > 0 ? std::sqrt(std::min(a, b) / longer) : 1.0f;
    return VocabularyRescorer::stringSimilarity(compound, text) * penalty;
}

std::string phraseOf(std::string_view word, const std::vector<std::string>& adjacent, std::size_t count) {
    std::string phrase(word);
    for (std::size_t k = 0; k < count; ++k) phrase += " " + adjacent[k];
    return phrase;
}

}  // namespace

std::vector<VocabularyRescorer::CandidateMatch> VocabularyRescorer::findCandidateTermsForWord(
    std::string_view normalizedWord, const std::vector<std::string>& adjacentNormalized, float minSimilarity) const {
    std::vector<CandidateMatch> candidates;
    if (normalizedWord.empty()) return candidates;
    const std::string word(normalizedWord);
    const bool hasFirst = !adjacentNormalized.empty() && !adjacentNormalized[0].empty();
    const bool hasSecond = hasFirst && adjacentNormalized.size() >= 2 && !adjacentNormalized[1].empty();
    const std::string c2 = hasFirst ? word + adjacentNormalized[0] : std::string();
    const std::string c3 = hasSecond ? c2 + adjacentNormalized[1] : std::string();
    const bool useC3 = hasSecond && characterCount(c3) >= 6;
    const std::size_t phraseCount = std::min<std::size_t>(adjacentNormalized.size(), 3);
    auto admit = [&](const CustomVocabularyTerm& term, float similarity, int span) {
        if (similarity >= minSimilarity) candidates.push_back({term, similarity, span});
    };

    if (options_.useBKTree && options_.bkTree) {
        if (!std::isfinite(minSimilarity)) return candidates;
        const int maxDistance = options_.bkTreeMaxDistance;
        // The allowed edits for a text of this length, never above the cap.
        auto bound = [&](int length, int cap) {
            const float product = (1.0f - minSimilarity) * static_cast<float>(length);
            if (product >= static_cast<float>(cap)) return cap;
            if (product <= -1.0f) return -1;
            return static_cast<int>(product);
        };
        const auto& tree = *options_.bkTree;
        for (const auto& found : tree.search(word, bound(std::max(characterCount(word), 3), maxDistance)))
            admit(found.term, stringSimilarity(word, found.normalizedText), 1);
        if (hasFirst)
            for (const auto& found : tree.search(c2, bound(std::max(characterCount(c2), 3), maxDistance)))
                admit(found.term, penalisedSimilarity(c2, found.normalizedText), 2);
        if (useC3)
            for (const auto& found : tree.search(c3, bound(characterCount(c3), maxDistance)))
                admit(found.term, penalisedSimilarity(c3, found.normalizedText), 3);
        for (std::size_t k = 1; k <= phraseCount; ++k) {
            const auto phrase = phraseOf(word, adjacentNormalized, k);
            for (const auto& found : tree.search(phrase, bound(std::max(characterCount(phrase), 3), maxDistance + 1)))
                admit(found.term, stringSimilarity(phrase, found.normalizedText), static_cast<int>(k) + 1);
        }
    } else {
        for (const auto& term : vocabulary_.terms) {
            const auto t = normalizeForSimilarity(term.text());
            if (t.empty()) continue;
            if (t.find(' ') == std::string::npos) {
                admit(term, stringSimilarity(word, t), 1);
                if (hasFirst) admit(term, penalisedSimilarity(c2, t), 2);
                if (useC3) admit(term, penalisedSimilarity(c3, t), 3);
            } else {
                for (std::size_t k = 1; k <= phraseCount; ++k)
                    admit(term, stringSimilarity(phraseOf(word, adjacentNormalized, k), t), static_cast<int>(k) + 1);
            }
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const CandidateMatch& a, const CandidateMatch& b) {
        if (a.similarity != b.similarity) return a.similarity > b.similarity;
        return a.spanLength > b.spanLength;
    });
    return candidates;
}

}  // namespace korvane
