#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/Error.h"

// The vocabulary of a serialized SentencePiece model: each piece's text and score, in file
// order. Normaliser rules, trainer settings and piece types are not read, so control and
// unknown-word pieces are ordinary entries.
namespace korvane::SentencePieceProto {

struct Piece {
    std::string piece;  // empty when the message has no text field
    float score = 0;

    bool operator==(const Piece&) const = default;
};

// Has no text of its own: the description names the type and the case's position.
class ParseError : public platform::Error {
public:
    enum class Kind { invalidData, unexpectedEnd, invalidUtf8 };

    explicit ParseError(Kind kind);
    Kind kind() const { return kind_; }
    bool operator==(const ParseError& other) const { return kind_ == other.kind_; }

private:
    Kind kind_;
};

// Throws ParseError: unexpectedEnd for a varint, skip or length that runs past its range (or
// overflows), invalidData for group and undefined wire types and varints over 10 bytes,
// invalidUtf8 for a piece text that is not UTF-8. An empty buffer is an empty vocabulary.
std::vector<Piece> parse(std::string_view bytes);

}  // namespace korvane::SentencePieceProto
