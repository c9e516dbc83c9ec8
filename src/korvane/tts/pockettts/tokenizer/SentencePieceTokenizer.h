#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "korvane/tts/pockettts/tokenizer/SentencePieceProto.h"

namespace korvane {

// A unigram SentencePiece vocabulary and its Viterbi encoder. Immutable: copies share the
// vocabulary, and any number of threads may encode at once.
//
// Piece texts compare by canonical equivalence: a precomposed letter and its decomposed form
// find the same piece. When two pieces are equivalent, the later id wins.
class SentencePieceTokenizer {
public:
    // Throws SentencePieceProto::ParseError; nothing else fails.
    explicit SentencePieceTokenizer(std::string_view modelData);

    // In file order; a piece's position is its id.
    const std::vector<SentencePieceProto::Piece>& pieces() const;
    // The id of the piece equivalent to the text.
    std::optional<int> pieceId(std::string_view text) const;
    // The longest piece text in Unicode scalars; 0 without pieces.
    std::size_t maxPieceLength() const;

    // The ids of the segmentation with the highest total score. Spaces become U+2581 and one
    // U+2581 goes in front; nothing else is normalised. Text that no segmentation covers is
    // encoded scalar by scalar, dropping scalars without a piece of their own. Empty text gives
    // no ids; invalid UTF-8 reads as U+FFFD.
    std::vector<int> encode(std::string_view text) const;

private:
    struct Vocabulary;
    std::shared_ptr<const Vocabulary> vocabulary_;
};

}  // namespace korvane
