#include "korvane/tts/pockettts/tokenizer/SentencePieceProto.h"

#include <cstdint>
#include <cstring>

#include "platform/text/Unicode.h"

namespace korvane::SentencePieceProto {

namespace {

using Kind = ParseError::Kind;

std::string describe(Kind kind) {
    // The platform's text for an error without a description of its own.
    return "The operation couldn\u2019t be completed. (Korvane.SentencePieceProto.ParseError error " +
           std::to_string(static_cast<int>(kind)) + ".)";
}

// A cursor over bytes [position, end) of the model; every read is checked against `end`.
class Reader {
public:
    Reader(const unsigned char* bytes, std::size_t position, std::size_t end) : bytes_(bytes), position_(position), end_(end) {}

    bool atEnd() const { return position_ == end_; }
    std::size_t position() const { return position_; }

    std::uint64_t varint() {
        std::uint64_t value = 0;
        for (int k = 0; k < 10; ++k) {
            if (position_ == end_) throw ParseError(Kind::unexpectedEnd);
            const unsigned char byte = bytes_[position_++];
            if (k == 9) {
                if (byte & 0x80) throw ParseError(Kind::invalidData);
                return value | (static_cast<std::uint64_t>(byte & 1) << 63);
            }
            value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * k);
            if (!(byte & 0x80)) return value;
        }
        return value;  // not reached
    }

    // Moves past `count` bytes and returns where they start.
    std::size_t take(std::uint64_t count) {
        if (count > end_ - position_) throw ParseError(Kind::unexpectedEnd);
        const std::size_t start = position_;
        position_ += static_cast<std::size_t>(count);
        return start;
    }

    // Skips one field's value by its wire type.
    void skip(unsigned wireType) {
        switch (wireType) {
            case 0:
                varint();
                return;
            case 1:
                take(8);
                return;
            case 2:
                take(varint());
                return;
            case 5:
                take(4);
                return;
            default:
                throw ParseError(Kind::invalidData);
        }
    }

private:
    const unsigned char* bytes_;
    std::size_t position_;
    std::size_t end_;
};

constexpr unsigned lengthDelimited = 2;
constexpr unsigned fixed32 = 5;

Piece parsePiece(const unsigned char* bytes, std::size_t start, std::size_t end) {
    Piece piece;
    Reader reader(bytes, start, end);
    while (!reader.atEnd()) {
        const std::uint64_t key = reader.varint();
        const std::uint64_t field = key >> 3;
        const auto wireType = static_cast<unsigned>(key & 7);
        if (field == 1 && wireType == lengthDelimited) {
            const std::uint64_t length = reader.varint();
            const std::string_view text(reinterpret_cast<const char*>(bytes) + reader.take(length), static_cast<std::size_t>(length));
            if (!platform::text::isValidUtf8(text)) throw ParseError(Kind::invalidUtf8);
            piece.piece.assign(text);
        } else if (field == 2 && wireType == fixed32) {
            std::uint32_t bits = 0;
            const unsigned char* p = bytes + reader.take(4);
            for (int i = 3; i >= 0; --i) bits = (bits << 8) | p[i];
            std::memcpy(&piece.score, &bits, 4);
        } else {
            reader.skip(wireType);
        }
    }
    return piece;
}

}  // namespace

ParseError::ParseError(Kind kind) : Error(describe(kind)), kind_(kind) {}

std::vector<Piece> parse(std::string_view data) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    std::vector<Piece> pieces;
    Reader reader(bytes, 0, data.size());
    while (!reader.atEnd()) {
        const std::uint64_t key = reader.varint();
        const auto wireType = static_cast<unsigned>(key & 7);
        if ((key >> 3) == 1 && wireType == lengthDelimited) {
            const std::uint64_t length = reader.varint();
            const std::size_t start = reader.take(length);
            pieces.push_back(parsePiece(bytes, start, start + static_cast<std::size_t>(length)));
        } else {
            reader.skip(wireType);
        }
    }
    return pieces;
}

}  // namespace korvane::SentencePieceProto
