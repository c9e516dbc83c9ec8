#include <gtest/gtest.h>

#include "korvane/asr/parakeet/streaming/StreamingAsrUtils.h"
#include "korvane/asr/parakeet/streaming/Tokenizer.h"
#include "korvane/shared/DecodingError.h"
#include "platform/sys/Error.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"

using korvane::Tokenizer;
using korvane::TokenizerError;

namespace {

Tokenizer load(const std::string& json) {
    testsupport::TemporaryDirectory folder;
    return Tokenizer(folder.write("tokenizer.json", json));
}

}  // namespace

TEST(Tokenizer, DecodesByTheWordMarkerRule) {
    const Tokenizer tokenizer = load(R"({"0": "▁hello", "1": "▁wor", "2": "ld", "3": "▁", "4": "▁end\n", "5": "\t▁x"})");
    struct Case {
        const char* name;
        std::vector<int> ids;
        std::string text;
    };
    const Case cases[] = {
        {"markers become spaces, the leading one is trimmed", {0, 1, 2}, "hello world"},
        {"no ids", {}, ""},
        {"only unknown ids (blank, beyond the vocabulary, negative)", {1024, 99, -1}, ""},
        {"unknown ids in between are skipped", {0, 1024, 1, 2}, "hello world"},
        {"a lone marker piece leaves an inner double space", {0, 3, 1, 2}, "hello  world"},
        {"a line break is not trimmed", {0, 4}, "hello end\n"},
        {"a leading tab is trimmed", {5}, "x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tokenizer.decode(c.ids), c.text) << c.name;
        EXPECT_EQ(korvane::StreamingAsrUtils::decodeTokens(c.ids, tokenizer), c.text) << c.name;
    }
}

TEST(Tokenizer, OnlyDecimalNamesBecomeIds) {
    const Tokenizer tokenizer = load(R"({"7": "a", "+8": "b", "-2": "c", "x1": "d", "1 ": "e", "+": "f", "+-3": "g", "0x4": "h",
                                          "99999999999999999999": "i", "5000000000": "j"})");
    EXPECT_EQ(tokenizer.vocab().size(), 10u);
    EXPECT_EQ(tokenizer.vocab().at("x1"), "d");
    EXPECT_EQ(tokenizer.idToToken(), (korvane::TokenPostProcessing::Vocabulary{{7, "a"}, {8, "b"}, {-2, "c"}}));
    EXPECT_EQ(tokenizer.decode(std::vector<int>{7, 8, -2}), "abc");
}

TEST(Tokenizer, LoadFailures) {
    testsupport::TemporaryDirectory folder;
    testsupport::thrownError<platform::SystemError>([&] { Tokenizer(folder / "missing.json"); });
    EXPECT_EQ(testsupport::thrownError<korvane::DecodingError>([] { load("{\"1\": "); }).kind(),
              korvane::DecodingError::Kind::dataCorrupted);
    for (const char* document : {R"(["a", "b"])", R"({"1": "a", "2": 3})", R"({"1": {"x": "a"}})", "\"text\""}) {
        const auto error = testsupport::thrownError<TokenizerError>([&] { load(document); });
        EXPECT_NE(error.description().find("expected a JSON object whose values are all strings"), std::string::npos) << document;
    }
}
