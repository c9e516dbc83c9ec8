#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "korvane/tts/kokoro/g2p/mandarin/MandarinBertTokenizer.h"
#include "platform/sys/Error.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"
#include "support/kokoro/G2pwProgram.h"

using korvane::MandarinBertTokenizer;
using Ids = std::vector<std::int32_t>;

TEST(MandarinBertTokenizer, LineNumbersAreIds) {
    std::string text = testsupport::g2pw::vocabText({});
    for (int line = 4; line < 100; ++line) text += "tok" + std::to_string(line) + "\n";
    text += "你\n\n好\n你\n";
    const auto tokenizer = MandarinBertTokenizer::parse(text);
    EXPECT_EQ(tokenizer.padId(), 0);
    EXPECT_EQ(tokenizer.unkId(), 1);
    EXPECT_EQ(tokenizer.clsId(), 2);
    EXPECT_EQ(tokenizer.sepId(), 3);
    // The 101st line; a repeat takes the later line's number; an empty line in the middle counts.
    EXPECT_EQ(tokenizer.vocab().at("好"), 102);
    EXPECT_EQ(tokenizer.vocab().at("你"), 103);
    EXPECT_EQ(tokenizer.vocab().at(""), 101);
    EXPECT_EQ(tokenizer.vocab().size(), 96u + 4u + 3u);

    // CRLF ends give the same ids; the empty last piece is no entry, an unterminated last line is.
    const auto crlf = MandarinBertTokenizer::parse("[PAD]\r\n[UNK]\r\n[CLS]\r\n[SEP]\r\n你\r\n");
    const auto lf = MandarinBertTokenizer::parse("[PAD]\n[UNK]\n[CLS]\n[SEP]\n你\n");
    EXPECT_EQ(crlf.vocab(), lf.vocab());
    EXPECT_EQ(MandarinBertTokenizer::parse("[PAD]\n[UNK]\n[CLS]\n[SEP]\n你").vocab(), lf.vocab());
    EXPECT_EQ(MandarinBertTokenizer::parse("[PAD]\n[UNK]\n[CLS]\n[SEP]\n你\n\n").vocab().at(""), 5);
}

TEST(MandarinBertTokenizer, RefusesVocabulariesWithoutSpecialTokens) {
    const struct {
        std::string text;
        std::string missing;
    } cases[] = {
        {"", "[CLS]"},
        {"[PAD]\n[UNK]\n[SEP]\n", "[CLS]"},
        {"[CLS]\n[PAD]\n[UNK]\n", "[SEP]"},
        {"[CLS]\n[SEP]\n[UNK]\n", "[PAD]"},
        {"[CLS]\n[SEP]\n[PAD]\n[unk]\n", "[UNK]"},
        {"[CLS] \n[SEP]\n[PAD]\n[UNK]\n", "[CLS]"},
    };
    for (const auto& entry : cases) {
        const auto error = testsupport::thrownError<MandarinBertTokenizer::LoadError>([&] { MandarinBertTokenizer::parse(entry.text); });
        EXPECT_EQ(error.kind(), MandarinBertTokenizer::LoadError::Kind::missingSpecialToken);
        EXPECT_EQ(error.description(), "BERT vocab is missing required special token '" + entry.missing + "'") << entry.text;
    }
}

TEST(MandarinBertTokenizer, LoadRefusesOversizedAndUndecodableFiles) {
    testsupport::TemporaryDirectory folder;
    const auto good = folder.write("vocab.txt", testsupport::g2pw::vocabText({"你"}));
    EXPECT_EQ(MandarinBertTokenizer::load(good).vocab().at("你"), 4);

    const auto large = folder.write("large.txt", testsupport::g2pw::vocabText({}) + std::string(16 * 1024 * 1024, 'x'));
    const auto tooLarge = testsupport::thrownError<platform::SystemError>([&] { MandarinBertTokenizer::load(large); });
    EXPECT_NE(tooLarge.description().find("larger than 16 MiB"), std::string::npos) << tooLarge.description();

    const auto binary = folder.write("binary.txt", testsupport::g2pw::vocabText({"\xff"}));
    EXPECT_THROW(MandarinBertTokenizer::load(binary), platform::SystemError);
    EXPECT_THROW(MandarinBertTokenizer::load(folder / "missing.txt"), platform::SystemError);
}

TEST(MandarinBertTokenizer, EncodesCharactersAndCutsToTheLength) {
    const auto tokenizer = MandarinBertTokenizer::parse(testsupport::g2pw::vocabText({"你", "好", "你好"}));
    const auto encoded = tokenizer.encode({"你", "x", "好"}, 8);
    EXPECT_EQ(encoded.inputIds, (Ids{2, 4, 1, 5, 3, 0, 0, 0}));
    EXPECT_EQ(encoded.attentionMask, (Ids{1, 1, 1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(encoded.tokenTypeIds, Ids(8, 0));
    EXPECT_EQ(encoded.tokenPositionForChar, (std::vector<std::int64_t>{1, 2, 3}));

    // Only maxLength - 2 characters fit between [CLS] and [SEP].
    const auto cut = tokenizer.encode({"你", "好", "你", "好"}, 4);
    EXPECT_EQ(cut.inputIds, (Ids{2, 4, 5, 3}));
    EXPECT_EQ(cut.attentionMask, Ids(4, 1));
    EXPECT_EQ(cut.tokenPositionForChar, (std::vector<std::int64_t>{1, 2}));

    const auto empty = tokenizer.encode({}, 2);
    EXPECT_EQ(empty.inputIds, (Ids{2, 3}));
    EXPECT_TRUE(empty.tokenPositionForChar.empty());
}
