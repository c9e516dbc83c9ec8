// Text normal forms and similarity of the vocabulary rescorer.
#include <algorithm>

#include "korvane/asr/parakeet/slidingwindow/customvocabulary/VocabularyRescorer.h"
#include "korvane/shared/StringUtils.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/Unicode.h"
#include "platform/text/Utf8Encoding.h"

namespace korvane {

namespace {

bool isPlainAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; });
}

int wordCountOf(std::string_view normalized) {
    int count = 0;
    bool inWord = false;
    for (char c : normalized) {
        if (c == ' ') {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++count;
        }
    }
    return count;
}

}  // namespace

int VocabularyRescorer::characterCount(std::string_view text) {
    if (isPlainAscii(text)) return static_cast<int>(text.size());
    return static_cast<int>(platform::text::graphemeClusters(text).size());
}

std::string VocabularyRescorer::normalizeForSimilarity(std::string_view text) {
    std::u32string out;
    bool lastWasSpace = true;
    for (char32_t c : platform::text::scalars(platform::text::lowercased(text))) {
        if (c == U' ' || c == U'\t' || c == U'\n') {
            if (!lastWasSpace && !out.empty()) out += U' ';
            lastWasSpace = true;
            continue;
        }
        bool keep = c == U'\'' || c == U'-';
        if (!keep) {
            const auto major = platform::text::majorCategory(c);
            keep = major == platform::text::MajorCategory::letter || major == platform::text::MajorCategory::mark ||
                   major == platform::text::MajorCategory::number;
        }
        if (!keep) continue;  // punctuation and symbols vanish without a space
        out += c;
        lastWasSpace = false;
    }
    while (!out.empty() && out.back() == U' ') out.pop_back();
    return platform::text::utf8FromScalars(out);
}

float VocabularyRescorer::stringSimilarity(std::string_view a, std::string_view b) {
    const auto left = BKTree::distanceClusters(platform::text::lowercased(a));
    const auto right = BKTree::distanceClusters(platform::text::lowercased(b));
    const std::size_t longer = std::max(left.size(), right.size());
    if (longer < 1) return 1.0f;
    const int distance = StringUtils::levenshteinDistance(left, right);
    return 1.0f - static_cast<float>(distance) / static_cast<float>(longer);
}

std::string VocabularyRescorer::preserveCapitalization(std::string_view original, std::string_view replacement) {
    if (original.empty() || replacement.empty()) return std::string(replacement);
    const auto originalFirst = platform::text::graphemeClusters(original);
    if (originalFirst.empty() || !platform::text::isUppercase(originalFirst.front())) return std::string(replacement);
    const auto characters = platform::text::graphemeClusters(replacement);
    if (characters.empty() || platform::text::generalCategory(characters.front()) != platform::text::GeneralCategory::lowercaseLetter)
        return std::string(replacement);
    std::string result = platform::text::uppercased(characters.front());
    result += replacement.substr(characters.front().size());
    return result;
}

const std::unordered_set<std::string>& VocabularyRescorer::stopwords() {
    static const std::unordered_set<std::string> words{
        "a",     "an",    "the",   "some",    "any",   "no",     "every",   "each",  "all",   "and",   "or",    "but",   "so",    "if",
        "then",  "than",  "as",    "in",      "on",    "at",     "to",      "for",   "of",    "with",  "by",    "from",  "up",    "down",
        "out",   "about", "into",  "over",    "after", "before", "between", "under", "is",    "are",   "was",   "were",  "be",    "been",
        "being", "am",    "have",  "has",     "had",   "do",     "does",    "did",   "will",  "would", "can",   "could", "go",    "goes",
        "went",  "come",  "comes", "came",    "get",   "got",    "take",    "took",  "make",  "made",  "say",   "said",  "see",   "saw",
        "know",  "knew",  "think", "thought", "i",     "you",    "he",      "she",   "it",    "we",    "they",  "me",    "him",   "her",
        "us",    "them",  "my",    "your",    "his",   "its",    "our",     "their", "this",  "that",  "these", "those", "who",   "what",
        "which", "where", "when",  "how",     "why",   "just",   "also",    "only",  "even",  "still", "now",   "here",  "there", "very",
        "well",  "back",  "way",   "own",     "new",   "old",    "good",    "great", "first", "last"};
    return words;
}

std::unordered_set<std::string> VocabularyRescorer::buildVocabularyNormalizedSet() const {
    std::unordered_set<std::string> set;
    for (const auto& term : vocabulary_.terms) {
        if (auto text = normalizeForSimilarity(term.text()); !text.empty()) set.insert(std::move(text));
        if (!term.aliases()) continue;
        for (const auto& alias : *term.aliases())
            if (auto form = normalizeForSimilarity(alias); !form.empty()) set.insert(std::move(form));
    }
    return set;
}

std::vector<VocabularyRescorer::NormalizedForm> VocabularyRescorer::buildNormalizedForms(const CustomVocabularyTerm& term) const {
    std::vector<NormalizedForm> forms;
    auto add = [&](std::string_view source) {
        auto normalized = normalizeForSimilarity(source);
        if (normalized.empty()) return;
        if (std::any_of(forms.begin(), forms.end(), [&](const NormalizedForm& f) { return f.normalized == normalized; })) return;
        const int words = wordCountOf(normalized);
        forms.push_back({std::move(normalized), words});
    };
    add(term.text());
    for (const auto& other : vocabulary_.terms) {
        if (other.textLowercased() != term.textLowercased() || !other.aliases()) continue;
        for (const auto& alias : *other.aliases()) add(alias);
    }
    if (term.aliases())
        for (const auto& alias : *term.aliases()) add(alias);
    return forms;
}

}  // namespace korvane
