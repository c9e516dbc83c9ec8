// The token-map loader, the character tokenizer and IPA-override segmentation.
#include <gtest/gtest.h>

#include "MagpieTokenizerFolder.h"
#include "korvane/shared/DecodingError.h"
#include "korvane/tts/magpie/MagpieError.h"
#include "korvane/tts/magpie/pipeline/preprocess/MagpieIpaOverride.h"
#include "korvane/tts/magpie/pipeline/preprocess/tokenizers/MagpieCharTokenizer.h"
#include "korvane/tts/magpie/pipeline/preprocess/tokenizers/MagpiePhonemeTokenizer.h"
#include "support/ThrownError.h"

namespace {

using korvane::MagpieCharTokenizer;
using korvane::MagpieError;
using korvane::MagpieLanguage;
using korvane::MagpiePhonemeTokenizer;
using Segment = korvane::MagpieIpaOverride::Segment;
using magpietests::TokenizerFolder;
using testsupport::thrownError;
using Ids = std::vector<std::int32_t>;

TEST(MagpieIpaOverride, SegmentsPlainAndBarredText) {
    struct Row {
        std::string text;
        std::vector<Segment> segments;
    };
    const Row rows[] = {
        {"", {}},
        {"abc", {Segment::text("abc")}},
        {"say |h ə l oʊ| now", {Segment::text("say "), Segment::ipa({"h", "ə", "l", "oʊ"}), Segment::text(" now")}},
        {"a||b", {Segment::text("a"), Segment::text("b")}},
        {"a |b c", {Segment::text("a "), Segment::text("|b c")}},
        {"a |", {Segment::text("a "), Segment::text("|")}},
        // White space of every kind separates tokens; a pair holding only white space gives nothing.
        {"| \t\n|x|a\u3000b\u2028c|", {Segment::text("x"), Segment::ipa({"a", "b", "c"})}},
        {"|a||b|", {Segment::ipa({"a"}), Segment::ipa({"b"})}},
        // A bar carrying a combining mark is another character, not a bar.
        {"a|\u0301b", {Segment::text("a|\u0301b")}},
    };
    for (const auto& row : rows) EXPECT_EQ(korvane::MagpieIpaOverride::segment(row.text), row.segments) << row.text;
}

TEST(MagpieTokenMap, LoadsIdsUnderCanonicalKeys) {
    TokenizerFolder folder;
    folder.write("map.json", R"({"a": 1, " ": 0, "e\u0301": 7, "ü": -2147483648, "z": 2147483647, "w": 3.0})");
    const auto map = MagpiePhonemeTokenizer::loadTokenMap(folder.path() / "map.json");
    EXPECT_EQ(map.size(), 6u);
    EXPECT_EQ(map.at("\u00E9"), 7);  // stored composed
    EXPECT_EQ(map.at("\u00FC"), -2147483648);
    EXPECT_EQ(map.at("z"), 2147483647);
    EXPECT_EQ(map.at("w"), 3);

    // Two spellings of one key: the composed one wins wherever it stands.
    folder.write("both.json", R"({"e\u0301": 1, "\u00E9": 2, "o\u0308": 3, "\u00F6": 4})");
    const auto both = MagpiePhonemeTokenizer::loadTokenMap(folder.path() / "both.json");
    EXPECT_EQ(both.size(), 2u);
    EXPECT_EQ(both.at("\u00E9"), 2);
    EXPECT_EQ(both.at("\u00F6"), 4);
}

TEST(MagpieTokenMap, RefusesMissingMalformedAndOversizedFiles) {
    TokenizerFolder folder;
    const auto missing =
        thrownError<MagpieError>([&] { MagpiePhonemeTokenizer::loadTokenMap(folder.path() / "french_chartokenizer_token2id.json"); });
    EXPECT_EQ(missing.kind(), MagpieError::Kind::tokenizerDataMissing);
    EXPECT_EQ(missing.description(), "Tokenizer data missing for french_chartokenizer_token2id: french_chartokenizer_token2id.json");

    for (const char* json : {"", "[1, 2]", "{\"a\": 1", R"({"a": "1"})", R"({"a": 1.5})", R"({"a": 2147483648})", R"({"a": -2147483649})",
                             R"({"a": null})", R"({"a": [1]})", "\"text\"", "{\"a\": 1} trailing"}) {
        folder.write("bad.json", json);
        EXPECT_THROW(MagpiePhonemeTokenizer::loadTokenMap(folder.path() / "bad.json"), korvane::DecodingError) << json;
    }
    folder.write("huge.json", "{}");
    std::filesystem::resize_file(folder.path() / "huge.json", (std::uintmax_t{64} << 20) + 1);
    EXPECT_THROW(MagpiePhonemeTokenizer::loadTokenMap(folder.path() / "huge.json"), korvane::DecodingError);
    // A folder where the file should be is a read error, passed on as it is.
    std::filesystem::create_directory(folder.path() / "folder.json");
    EXPECT_THROW(MagpiePhonemeTokenizer::loadTokenMap(folder.path() / "folder.json"), platform::SystemError);
}

class CharTokenizer : public ::testing::Test {
protected:
    TokenizerFolder folder;
};

TEST_F(CharTokenizer, EncodesWholeCharactersAndSkipsUnknownOnes) {
    folder.write("french_chartokenizer_token2id.json", R"({"b": 1, "o": 2, "n": 3, " ": 4, "!": 5, "é": 6, "É": 7})");
    const MagpieCharTokenizer tokenizer(MagpieLanguage::french, folder.path());
    EXPECT_EQ(tokenizer.language(), MagpieLanguage::french);
    EXPECT_EQ(tokenizer.encode("bon \U0001F600bon!"), (Ids{1, 2, 3, 4, 1, 2, 3, 5}));
    // No case folding; a decomposed "é" is the same character as the composed key.
    EXPECT_EQ(tokenizer.encode("BON e\u0301 \u00C9"), (Ids{4, 6, 4, 7}));
    EXPECT_EQ(tokenizer.encode(""), Ids{});
    // Bars are ordinary (unknown) characters here.
    EXPECT_EQ(tokenizer.encode("|b|"), Ids{1});
}

TEST_F(CharTokenizer, ClustersAreLookedUpAsOneKey) {
    // A consonant with its dependent vowel sign is one character.
    folder.write("hindi_chartokenizer_token2id.json", R"({"क": 1, "ि": 2, "म": 3})");
    EXPECT_EQ(MagpieCharTokenizer(MagpieLanguage::hindi, folder.path()).encode("कि म"), Ids{3});
    folder.write("hindi_chartokenizer_token2id.json", R"({"क": 1, "ि": 2, "कि": 9})");
    EXPECT_EQ(MagpieCharTokenizer(MagpieLanguage::hindi, folder.path()).encode("किक"), (Ids{9, 1}));
}

TEST_F(CharTokenizer, IpaTokensMustAllBeKnown) {
    folder.write("hindi_chartokenizer_token2id.json", R"({" ": 0, "ə": 11, "oʊ": 12})");
    const MagpieCharTokenizer tokenizer(MagpieLanguage::hindi, folder.path());
    EXPECT_EQ(tokenizer.encodeIpaTokens({"ə", "oʊ", "ə"}), (Ids{11, 12, 11}));  // no leading space
    EXPECT_EQ(tokenizer.encodeIpaTokens({}), Ids{});
    const auto error = thrownError<MagpieError>([&] { tokenizer.encodeIpaTokens({"ə", "q"}); });
    EXPECT_EQ(error.kind(), MagpieError::Kind::invalidConstants);
    EXPECT_EQ(error.description(), "Magpie constants invalid: IPA override token 'q' is not in hi token2id map");
}

TEST_F(CharTokenizer, MissingTokenMapNamesTheFile) {
    const auto error = thrownError<MagpieError>([&] { MagpieCharTokenizer(MagpieLanguage::hindi, folder.path()); });
    EXPECT_EQ(error.language(), "hindi_chartokenizer_token2id");
    EXPECT_EQ(error.file(), "hindi_chartokenizer_token2id.json");
}

}  // namespace
