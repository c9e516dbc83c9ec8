#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace korvane {

// The contents of "g2p_vocab.json", the English grapheme-to-phoneme model's vocabulary: one
// user-perceived character to its input id, output ids to phoneme texts, and the special ids
// the file sets. Graphemes are keyed in NFC, so canonically equivalent spellings meet.
struct G2PVocabulary {
    // The file is outside input; a larger one is refused.
    static constexpr std::size_t maximumFileSize = 16 * 1024 * 1024;

    std::unordered_map<std::string, std::int32_t> graphemeToId;
    std::unordered_map<std::int32_t, std::string> idToPhoneme;
    std::optional<std::int32_t> bosTokenId;
    std::optional<std::int32_t> eosTokenId;
    std::optional<std::int32_t> unkTokenId;

    // Throws G2PModelError::vocabLoadFailed (missing, too large, malformed), DecodingError for
    // text that is not JSON, and the file system's errors.
    static G2PVocabulary load(const std::filesystem::path& file);
    // The file's text: "grapheme_to_id" (an object of integers; keys that are not one character
    // are dropped) and "id_to_phoneme" (an object of texts; keys that are not decimal integers
    // are dropped) are required. Every id must fit 32 bits.
    static G2PVocabulary parse(std::string_view json);

    // The id of one character, compared under canonical equivalence.
    std::optional<std::int32_t> id(std::string_view grapheme) const;
};

}  // namespace korvane
