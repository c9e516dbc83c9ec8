#include <gtest/gtest.h>

#include <cstdint>

#include "korvane/tts/pockettts/tokenizer/SentencePieceProto.h"
#include "support/ThrownError.h"
#include "support/pockettts/ProtoMessage.h"

namespace {

namespace Proto = korvane::SentencePieceProto;
using Kind = Proto::ParseError::Kind;
using testsupport::thrownError;
using testsupport::pockettts::ProtoMessage;

std::string piece(std::string_view text, float score) {
    return ProtoMessage().bytesField(1, text).floatField(2, score).bytes();
}

TEST(SentencePieceProto, ReadsPiecesInFileOrderAndSkipsEverythingElse) {
    ProtoMessage model;
    model.varintField(7, 300)
        .messageField(2, ProtoMessage().varintField(3, 1).bytesField(1, "trainer"))  // trainer spec
        .bytesField(1, piece("\u2581the", -1.5f))
        .fixed64Field(9, 0xFFFFFFFFFFFFFFFFULL)
        .floatField(4, 2.0f)
        // a control piece with its type, an unknown field of each wire type and a repeated text
        .messageField(1, ProtoMessage()
                             .bytesField(1, "first")
                             .varintField(3, 3)
                             .fixed64Field(5, 1)
                             .floatField(6, 1)
                             .bytesField(7, "x")
                             .bytesField(1, "<s>")
                             .floatField(2, 9.0f)
                             .floatField(2, 0.25f))
        .messageField(1, ProtoMessage())                    // neither text nor score
        .messageField(1, ProtoMessage().varintField(2, 5))  // a score with the wrong wire type is skipped
        .varintField(1, 12)                                 // field 1 that is no message
        .bytesField(3, ProtoMessage().bytesField(1, "identity").bytes());
    const std::vector<Proto::Piece> expected{{"\u2581the", -1.5f}, {"<s>", 0.25f}, {"", 0}, {"", 0}};
    EXPECT_EQ(Proto::parse(model.bytes()), expected);
}

TEST(SentencePieceProto, EmptyAndPieceLessModelsHaveNoVocabulary) {
    EXPECT_TRUE(Proto::parse("").empty());
    EXPECT_TRUE(Proto::parse(ProtoMessage().messageField(2, ProtoMessage().varintField(3, 1)).varintField(5, 1).bytes()).empty());
}

TEST(SentencePieceProto, VarintsUseAtMostTenBytes) {
    // The largest value in ten bytes is fine; an eleventh byte or stray high bits in the tenth are not.
    const std::string largest = ProtoMessage::key(3, 0) + ProtoMessage::varint(UINT64_MAX);
    ASSERT_EQ(largest.size(), 11u);
    EXPECT_TRUE(Proto::parse(largest).empty());
    EXPECT_TRUE(Proto::parse(ProtoMessage::key(3, 0) + std::string(9, '\xFF') + '\x7F').empty());  // only bit 0 of byte 10 counts
    EXPECT_EQ(thrownError<Proto::ParseError>([&] { Proto::parse(ProtoMessage::key(3, 0) + std::string(9, '\xFF') + "\x81\x01"); }).kind(),
              Kind::invalidData);
}

TEST(SentencePieceProto, DamagedFilesFailWithTheirKind) {
    const std::string good = ProtoMessage().bytesField(1, piece("a", 1)).bytes();
    const struct {
        const char* what;
        std::string bytes;
        Kind kind;
    } cases[] = {
        {"group start", ProtoMessage::key(4, 3), Kind::invalidData},
        {"group end", good + ProtoMessage::key(4, 4), Kind::invalidData},
        {"wire type 6", ProtoMessage::key(1, 6) + "xxxxxxxx", Kind::invalidData},
        {"wire type 7 inside a piece", ProtoMessage().bytesField(1, ProtoMessage::key(9, 7)).bytes(), Kind::invalidData},
        {"wire type 3 after a good piece", good + ProtoMessage::key(1, 3), Kind::invalidData},
        {"eleven-byte varint", ProtoMessage::key(3, 0) + std::string(10, '\x80') + '\x01', Kind::invalidData},
        {"truncated key", "\x80", Kind::unexpectedEnd},
        {"truncated varint", ProtoMessage::key(3, 0) + "\xFF\xFF", Kind::unexpectedEnd},
        {"truncated length", ProtoMessage::key(1, 2), Kind::unexpectedEnd},
        {"length past the end", ProtoMessage::key(1, 2) + ProtoMessage::varint(5) + "abcd", Kind::unexpectedEnd},
        {"length over 2^63", ProtoMessage::key(5, 2) + ProtoMessage::varint(UINT64_MAX) + "abc", Kind::unexpectedEnd},
        {"length over 2^63 inside a piece",
         ProtoMessage().bytesField(1, ProtoMessage::key(1, 2) + ProtoMessage::varint(1ULL << 63)).bytes(), Kind::unexpectedEnd},
        {"fixed64 cut short", ProtoMessage::key(5, 1) + "1234567", Kind::unexpectedEnd},
        {"fixed32 cut short", ProtoMessage::key(5, 5) + "123", Kind::unexpectedEnd},
        {"score cut short", ProtoMessage().bytesField(1, ProtoMessage::key(2, 5) + std::string(2, '\0')).bytes(), Kind::unexpectedEnd},
        // The piece's own length bounds what it may read, even with bytes after it.
        {"text past its piece", ProtoMessage().bytesField(1, ProtoMessage::key(1, 2) + "\x05" + "ab").bytes() + good, Kind::unexpectedEnd},
        {"truncated last field", good.substr(0, good.size() - 1), Kind::unexpectedEnd},
        {"bad continuation", ProtoMessage().bytesField(1, piece("\xC3(", 0)).bytes(), Kind::invalidUtf8},
        {"overlong form", ProtoMessage().bytesField(1, piece("\xC0\xAF", 0)).bytes(), Kind::invalidUtf8},
        {"surrogate", ProtoMessage().bytesField(1, piece("\xED\xA0\x80", 0)).bytes(), Kind::invalidUtf8},
        {"cut sequence", ProtoMessage().bytesField(1, piece("ab\xE2\x96", 0)).bytes(), Kind::invalidUtf8},
        // A later good text does not excuse an earlier bad one.
        {"bad then good text", ProtoMessage().bytesField(1, ProtoMessage().bytesField(1, "\xFF").bytesField(1, "ok").bytes()).bytes(),
         Kind::invalidUtf8},
    };
    for (const auto& c : cases) EXPECT_EQ(thrownError<Proto::ParseError>([&] { Proto::parse(c.bytes); }).kind(), c.kind) << c.what;
}

TEST(SentencePieceProto, ErrorsDescribeThemselvesByPosition) {
    EXPECT_EQ(Proto::ParseError(Kind::invalidData).description(),
              "The operation couldn\u2019t be completed. (Korvane.SentencePieceProto.ParseError error 0.)");
    EXPECT_EQ(Proto::ParseError(Kind::unexpectedEnd).description(),
              "The operation couldn\u2019t be completed. (Korvane.SentencePieceProto.ParseError error 1.)");
    EXPECT_EQ(Proto::ParseError(Kind::invalidUtf8).description(),
              "The operation couldn\u2019t be completed. (Korvane.SentencePieceProto.ParseError error 2.)");
}

}  // namespace
