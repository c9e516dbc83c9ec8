#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// Turns text into the model's input: one token per Unicode scalar of the normalised text wrapped
// in its language tags, looked up in the unicode indexer (element p: the id of scalar p).
class Supertonic3UnicodeProcessor {
public:
    struct Encoded {
        std::vector<std::vector<std::int64_t>> ids;  // per text, textTFixed ids
        std::vector<std::vector<float>> mask;        // per text, textTFixed ones then zeros
    };

    explicit Supertonic3UnicodeProcessor(std::vector<std::int64_t> indexer) : indexer_(std::move(indexer)) {}

    // unicode_indexer.json: a JSON list of integers. Throws Supertonic3Error::unicodeIndexerLoadFailed.
    static std::vector<std::int64_t> loadIndexer(const std::filesystem::path& file);
    // Throws DecodingError. Entries past the last Unicode scalar (U+10FFFF) can never be looked up
    // and are not kept.
    static std::vector<std::int64_t> decodeIndexer(std::string_view json);

    // Texts and their tags pair by position (equal lengths). Only the first textTFixed scalars of a
    // tagged text are read; a scalar beyond the indexer is -1. Throws
    // Supertonic3Error::unsupportedLanguage for the first tag not available, before normalising.
    Encoded encode(const std::vector<std::string>& texts, const std::vector<std::string>& languages) const;

    // Compatibility decomposition, emoji and decorative symbols removed, symbols and expressions
    // replaced, blanks before punctuation and doubled quotes removed, whitespace runs collapsed,
    // trimmed, a final "." added unless the text ends in a closing mark, then "<lang>…</lang>".
    static std::string preprocess(std::string_view text, std::string_view lang);
    // Per length a row of maxLen: min(length, maxLen) ones, then zeros. Throws
    // std::invalid_argument for a negative length.
    static std::vector<std::vector<float>> mask(const std::vector<std::int64_t>& lengths, std::int64_t maxLen);

    // The text as consecutive pieces whose tagged form fits in textTFixed scalars, so that no text
    // goes unread: each piece ends at the last blank or punctuation mark that fits, else at the
    // last character that fits (at least one character per piece; a character of more than half
    // the width, such as a long run of combining marks, is cut between its scalars). A text that
    // fits is its only piece. Tags not available are not split.
    static std::vector<std::string> fittingPieces(std::string_view text, std::string_view lang);

    const std::vector<std::int64_t>& indexer() const { return indexer_; }

private:
    std::vector<std::int64_t> indexer_;
};

}  // namespace korvane
