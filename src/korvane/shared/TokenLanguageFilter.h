#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace korvane {

enum class Script { latin, cyrillic };

// The language hints a caller may pass to the batch recognizer, in this order.
enum class Language {
    english,
    spanish,
    french,
    german,
    italian,
    portuguese,
    romanian,
    polish,
    czech,
    slovak,
    slovenian,
    croatian,
    bosnian,
    russian,
    ukrainian,
    belarusian,
    bulgarian,
    serbian,
};

// The two-letter code: "en" ... "sr".
std::string_view rawValue(Language language);
// Exactly one of the 18 codes, case-sensitive.
std::optional<Language> languageFromRawValue(std::string_view rawValue);
std::span<const Language> allLanguages();
Script script(Language language);

// Keeps decoded tokens in the script of a requested language.
namespace TokenLanguageFilter {

// True when every Unicode scalar of the text lies in the script's allowed set; empty text matches.
bool matches(std::string_view text, Script script);

struct TopKChoice {
    int tokenId = 0;
    float probability = 0;  // softmax over the given top-K logits
};

// The best-scoring candidate whose text (without "▁") fits the script, with its probability
// among the first min(ids, logits) candidates; nothing when none fits.
std::optional<TopKChoice> filterTopK(std::span<const int> topKIds, std::span<const float> topKLogits,
                                     const std::unordered_map<int, std::string>& vocabulary, Script preferredScript);

// The decoder's check of one decoded token against a requested language: a non-blank token whose
// text (without "▁") does not fit the language's script is replaced by the best fitting top-K
// candidate, and its score by that candidate's probability. Absent inputs leave both unchanged.
// The top-K candidates the joint offered for the token.
struct TopKCandidates {
    std::optional<std::span<const int>> topKIds{};
    std::optional<std::span<const float>> topKLogits{};
};
void filterToken(int& token, float& score, const TopKCandidates& candidates, std::optional<Language> language,
                 const std::unordered_map<int, std::string>* vocabulary, int blankId);

// "▁", the word-boundary marker of vocabulary pieces.
inline constexpr std::string_view wordBoundaryMarker = "\u2581";
// The text without any word-boundary marker.
std::string removingWordBoundaryMarkers(std::string_view text);

}  // namespace TokenLanguageFilter

}  // namespace korvane
