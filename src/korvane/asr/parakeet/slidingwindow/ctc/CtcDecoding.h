#pragma once

#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::ml {
class MultiArray;
}

// Frame-level CTC log-probabilities (T frames of natural-log class probabilities) to text: a
// greedy best-path decoder and a prefix beam search that can weigh whole words with a bigram
// language model. Pure functions, safe on any thread.
namespace korvane {

struct ARPALanguageModel;

using CtcVocabulary = std::unordered_map<int, std::string>;  // class id to piece, "▁" at word starts

// One prefix of the beam search.
struct CtcBeam {
    std::vector<int> prefix;              // emitted ids, repeats collapsed, no blanks
    float pBlank = 0;                     // the prefix with the last frame a blank
    float pNonBlank = 0;                  // the prefix with the last frame its last token
    float lmScore = 0;                    // weighted language-model score with word bonuses
    std::vector<std::string> wordPieces;  // the word under construction, without the marker
    std::optional<std::string> prevWord;  // the last completed word

    float totalAcoustic() const;
    float total() const { return totalAcoustic() + lmScore; }
    std::optional<int> lastToken() const { return prefix.empty() ? std::nullopt : std::optional<int>(prefix.back()); }
};

// ln(eᵃ + eᵇ) without overflow; either side at −∞ gives the other.
float logAddExp(float a, float b);

// The pieces of the known ids joined, "▁" turned into spaces, spaces and tabs trimmed at both ends.
std::string decodeCtcTokenIds(std::span<const int> ids, const CtcVocabulary& vocabulary);

// Best class per frame (the first on ties; empty frames are skipped), repeats collapsed, blanks
// dropped; a blank between two equal classes keeps both.
std::string ctcGreedyDecode(const std::vector<std::vector<float>>& logProbs, const CtcVocabulary& vocabulary, int blankId);
// The same over a model output of shape [1, T, V]. Throws std::invalid_argument for another rank
// or an element type other than float32.
std::string ctcGreedyDecode(const platform::ml::MultiArray& logProbs, const CtcVocabulary& vocabulary, int blankId);

// Prefix beam search. Each frame extends every beam by the blank and by the `tokenCandidates`
// most likely other classes, merges equal prefixes and keeps the `beamWidth` best by acoustic
// plus language-model score. With a model, a word is scored (wordBonus + lmWeight × its score
// after the previous word) once the piece starting the next word arrives, or at the end.
// Throws std::invalid_argument for a negative width or candidate count, or a frame shorter than
// the first.
std::string ctcBeamSearch(const std::vector<std::vector<float>>& logProbs, const CtcVocabulary& vocabulary, const ARPALanguageModel* lm,
                          int beamWidth, float lmWeight, float wordBonus, int blankId, int tokenCandidates);
// The same over a model output of shape [1, T, V]; std::invalid_argument also for another rank or
// an element type other than float32.
std::string ctcBeamSearch(const platform::ml::MultiArray& logProbs, const CtcVocabulary& vocabulary, const ARPALanguageModel* lm,
                          int beamWidth, float lmWeight, float wordBonus, int blankId, int tokenCandidates);

}  // namespace korvane
