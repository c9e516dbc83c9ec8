#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/asr/parakeet/slidingwindow/customvocabulary/ContextBiasingConstants.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CtcModels.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CustomVocabularyTerm.h"

namespace korvane {

struct CtcTokenizedVocabulary;

// A loaded custom vocabulary with its thresholds; a plain value. Every loader cleans each term
// (and alias): tabs, line breaks and other whitespace except plain spaces are removed when the
// text holds a control or format character; terms (and aliases) left empty are dropped.
//
// Two file forms:
// - JSON (CustomVocabularyConfig); suspicious terms are logged as warnings (category
//   "CustomVocabulary"), e.g. "Term 'R2-D2': contains numbers, contains unusual characters".
// - Text, UTF-8: one term per line, "term" or "term: alias, alias"; lines starting with "#"
//   (after blanks) are comments; every term weighs 10. Nothing is logged.
struct CustomVocabularyContext {
    std::vector<CustomVocabularyTerm> terms;
    float alpha = ContextBiasingConstants::defaultAlpha;
    float minCtcScore = ContextBiasingConstants::defaultMinVocabCtcScore;
    // The vocabulary's own similarity floor for rescoring.
    float minSimilarity = ContextBiasingConstants::defaultMinSimilarity;
    float minCombinedConfidence = ContextBiasingConstants::defaultMinCombinedConfidence;
    // Shortest term text, in characters, that spotting and rescoring consider.
    int minTermLength = 3;

    // JSON file. Throws file-system errors and DecodingError; nothing is returned in part.
    static CustomVocabularyContext load(const std::filesystem::path& file);
    // Text file. Throws file-system errors (text that is not UTF-8 among them).
    static CustomVocabularyContext loadFromSimpleFormat(const std::filesystem::path& file);
    // Fetches the variant's CTC model set into its default cache folder when missing, loads it,
    // reads the text file and gives every term the CTC token ids of its text. Errors of the
    // model set, the file and the tokenizer pass through unchanged.
    static CtcTokenizedVocabulary loadWithCtcTokens(const std::string& path, CtcModelVariant variant, std::stop_token stop = {});

    // The same from a file's contents (broken UTF-8 in the text form reads as U+FFFD).
    static CustomVocabularyContext fromJSON(std::string_view json);
    static CustomVocabularyContext fromSimpleFormat(std::string_view text);

    bool operator==(const CustomVocabularyContext&) const = default;
};

// What loadWithCtcTokens returns.
struct CtcTokenizedVocabulary {
    CustomVocabularyContext vocab;  // every term with ctcTokenIds
    CtcModels models;
};

}  // namespace korvane
