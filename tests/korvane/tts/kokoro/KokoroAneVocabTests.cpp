#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvane/shared/DecodingError.h"
#include "korvane/tts/kokoro/KokoroAneError.h"
#include "korvane/tts/kokoro/KokoroAneVocab.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"

using korvane::KokoroAneError;
using korvane::KokoroAneVocab;
using Ids = std::vector<std::int32_t>;

namespace {

std::string repeated(const std::string& character, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += character;
    return text;
}

}  // namespace

TEST(KokoroAneVocab, KeepsSingleCharactersWithIntegralThirtyTwoBitIds) {
    testsupport::TemporaryDirectory folder;
    const auto file = folder.write("vocab.json", R"({
        "a": 7, "ab": 1, "": 2, "b": "8", "c": 1.5, "d": 3.0, "t": true, "n": null, "o": {"x": 1},
        "f": 2147483648, "g": -2147483648, "h": -2147483649, "u": 18446744073709551615, "k": 1e300,
        "e\u0301": 9, "ʧ": 10, "🇫🇷": 11
    })");
    const auto vocab = KokoroAneVocab::load(file);
    const KokoroAneVocab::Map expected{{"a", 7}, {"d", 3}, {"g", -2147483648}, {"\u00e9", 9}, {"ʧ", 10}, {"🇫🇷", 11}};
    EXPECT_EQ(vocab.map(), expected);

    // Unknown characters are dropped; canonically equivalent spellings meet.
    EXPECT_EQ(vocab.encode("xa\u00e9ʧ🇫🇷b"), (Ids{0, 7, 9, 10, 11, 0}));
    EXPECT_EQ(vocab.encode("e\u0301"), (Ids{0, 9, 0}));
    EXPECT_EQ(KokoroAneVocab({{"e\u0301", 4}}).encode("\u00e9"), (Ids{0, 4, 0}));
}

TEST(KokoroAneVocab, EncodesAtMost510Characters) {
    testsupport::TemporaryDirectory folder;
    const auto empty = KokoroAneVocab::load(folder.write("vocab.json", R"({"ab": 1, "cd": 2})"));
    EXPECT_TRUE(empty.map().empty());
    EXPECT_EQ(empty.encode("abc"), (Ids{0, 0}));
    EXPECT_EQ(empty.encode(""), (Ids{0, 0}));

    const KokoroAneVocab vocab({{"a", 1}});
    EXPECT_EQ(vocab.encode(repeated("a", 510)).size(), 512u);
    // Characters, not bytes or scalars, and dropped ones count.
    EXPECT_EQ(vocab.encode(repeated("e\u0301", 510)), (Ids{0, 0}));
    const auto error = testsupport::thrownError<KokoroAneError>([&] { vocab.encode(repeated("x", 600)); });
    EXPECT_EQ(error.description(), "KokoroAne phoneme sequence has 600 characters (max 510).");
    EXPECT_THROW(vocab.encode(repeated("a", 511)), KokoroAneError);
}

TEST(KokoroAneVocab, LoadErrors) {
    testsupport::TemporaryDirectory folder;
    const auto missing = folder / "none" / "vocab.json";
    EXPECT_EQ(testsupport::thrownError<KokoroAneError>([&] { KokoroAneVocab::load(missing); }).description(),
              "KokoroAne vocab.json not found at " + missing.string() + ".");

    const auto list = folder.write("list/vocab.json", R"([{"a": 1}])");
    EXPECT_EQ(testsupport::thrownError<KokoroAneError>([&] { KokoroAneVocab::load(list); }).description(),
              "KokoroAne vocab.json at " + list.string() + " is malformed: expected top-level JSON object");

    EXPECT_THROW(KokoroAneVocab::load(folder.write("broken/vocab.json", R"({"a": 1)")), korvane::DecodingError);

    const auto large = folder.write("large/vocab.json", "{\"a\": 1}");
    std::filesystem::resize_file(large, KokoroAneVocab::maximumFileSize + 1);
    const auto error = testsupport::thrownError<KokoroAneError>([&] { KokoroAneVocab::load(large); });
    EXPECT_EQ(error.kind(), KokoroAneError::Kind::vocabParseFailed);
    EXPECT_EQ(error.description(), "KokoroAne vocab.json at " + large.string() + " is malformed: file too large");
}
