#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "korvane/tts/pockettts/PocketTtsLanguage.h"

namespace korvane {
class SentencePieceTokenizer;
}

// The text front end of PocketTTS synthesis: cutting a text into chunks that fit a token budget
// and normalising each chunk before it is tokenised. Characters are grapheme clusters, with the
// properties of their first scalar; words are the non-empty pieces between U+0020 spaces. Only
// French (french24L) has rules of its own.
namespace korvane::PocketTtsSynthesizer {

struct TextChunk {
    std::string text;
    // True for the second and later pieces of a sentence that had to be cut.
    bool isMidSentence = false;

    bool operator==(const TextChunk&) const = default;
};

struct NormalizedText {
    std::string text;
    // Frames to keep generating after the end of speech is detected.
    std::int64_t framesAfterEos = 0;

    bool operator==(const NormalizedText&) const = default;
};

// Lower-case abbreviations whose full stop ends no sentence.
const std::unordered_set<std::string>& abbreviations();
const std::unordered_set<std::string>& frenchAbbreviations();

// Never empty: a text within the budget, even an empty one, is one chunk. Longer texts are cut
// at sentence ends, then clause punctuation, then word gaps, then (a word longer than the budget)
// between characters (a character longer than the budget between its scalars), and neighbours of one kind are joined again while they fit.
// Typographic quotes are flattened first (in French also « », the no-break space and the narrow no-break space); the budget counts
// tokenizer ids, and a text fits only while it holds fewer scalars than the budget's tokens can span (maxTokens times the longest piece),
// so text the vocabulary lacks is cut too. Time and working memory grow with the text's length and the chunk size, nothing more.
std::vector<TextChunk> chunkTextWithMetadata(std::string_view text, const SentencePieceTokenizer& tokenizer, std::int64_t maxTokens,
                                             PocketTtsLanguage language);

// Collapses white space; a chunk that starts a sentence also loses trailing clause punctuation,
// gets a capital and a final full stop, and when short a lead-in of eight spaces.
NormalizedText normalizeText(std::string_view text, bool isMidSentence, PocketTtsLanguage language);

std::vector<std::string> splitSentences(std::string_view text, PocketTtsLanguage language);
std::vector<std::string> splitAtClauseBoundaries(std::string_view text);
std::vector<std::string> splitOversizedSentence(std::string_view sentence, const SentencePieceTokenizer& tokenizer, std::int64_t maxTokens);
std::vector<std::string> splitAtWordBoundaries(std::string_view text, const SentencePieceTokenizer& tokenizer, std::int64_t maxTokens);

}  // namespace korvane::PocketTtsSynthesizer
