#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "korvane/tts/kokoro/g2p/mandarin/MandarinPolyphoneCatalog.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"

using korvane::MandarinPolyphoneCatalog;
using Ids = std::vector<std::int64_t>;
using Texts = std::vector<std::string>;

namespace {

std::string parseError(const std::string& text) {
    return testsupport::thrownError<MandarinPolyphoneCatalog::LoadError>([&] { MandarinPolyphoneCatalog{text}; }).description();
}

}  // namespace

TEST(MandarinPolyphoneCatalog, ParsesLinesAndNumbersLabelsInCodePointOrder) {
    const MandarinPolyphoneCatalog catalog(
        "# polyphones\r\n"
        "行\tㄏㄤˊ\r\n"
        "\r\n"
        "  还 ㄏㄞˊ  \r"
        "行 ㄒㄧㄥˊ\n"
        "\u3000#行\tㄏㄤ\n"
        "行\tㄏㄤ\n"
        "长\tㄓㄤˇ\t\n"
        "行\tㄏㄤˊ\n"
        "还\tㄏㄨㄢ ˊ\n"
        "长\tㄏㄤˇ");
    EXPECT_EQ(catalog.chars(), (Texts{"行", "还", "长"}));
    EXPECT_EQ(catalog.labels(), (Texts{"ㄏㄞˊ", "ㄏㄤ", "ㄏㄤˇ", "ㄏㄤˊ", "ㄏㄨㄢ ˊ", "ㄒㄧㄥˊ", "ㄓㄤˇ"}));
    const std::unordered_map<std::string, Ids> candidates = {{"行", {3, 5, 1}}, {"还", {0, 4}}, {"长", {6, 2}}};
    EXPECT_EQ(catalog.candidatesByChar(), candidates);
    EXPECT_EQ(catalog.charIndex(), (std::unordered_map<std::string, std::int64_t>{{"行", 0}, {"还", 1}, {"长", 2}}));

    EXPECT_EQ(catalog.candidates("还"), (Ids{0, 4}));
    EXPECT_EQ(catalog.candidates("中"), std::nullopt);
    EXPECT_EQ(catalog.bopomofo(3), "ㄏㄤˊ");
    EXPECT_EQ(catalog.bopomofoDigitForm(3), "ㄏㄤ2");
    EXPECT_EQ(catalog.bopomofo(-1), std::nullopt);
    EXPECT_EQ(catalog.bopomofo(7), std::nullopt);
    EXPECT_EQ(catalog.bopomofoDigitForm(7), std::nullopt);

    const MandarinPolyphoneCatalog marks("e\u0301 ㄜˊ\n\u00e9 ㄜˋ");
    EXPECT_EQ(marks.chars(), Texts{"\u00e9"});
    EXPECT_EQ(marks.candidates("e\u0301"), (Ids{0, 1}));

    const MandarinPolyphoneCatalog empty("# nothing\n\n   \r\n\t\n");
    EXPECT_TRUE(empty.chars().empty());
    EXPECT_TRUE(empty.labels().empty());
    EXPECT_TRUE(empty.candidatesByChar().empty());
}

TEST(MandarinPolyphoneCatalog, Errors) {
    EXPECT_EQ(parseError("行\tㄏㄤˊ\n行ㄏㄤˊ\n长"), "POLYPHONIC_CHARS.txt parse error: expected '<hanzi><sep><bopomofo>', got '行ㄏㄤˊ'");
    EXPECT_EQ(parseError("  行长 ㄏㄤˊ"), "POLYPHONIC_CHARS.txt parse error: expected single hanzi in column 1, got '行长'");
    // A space that carries a combining mark is another character, not a separator.
    EXPECT_EQ(parseError("行 \u0301ㄏㄤˊ"), "POLYPHONIC_CHARS.txt parse error: expected '<hanzi><sep><bopomofo>', got '行 \u0301ㄏㄤˊ'");
    EXPECT_EQ(parseError("行\t\xFF"), "POLYPHONIC_CHARS.txt parse error: text is not valid UTF-8");
    const auto error = testsupport::thrownError<MandarinPolyphoneCatalog::LoadError>([] { MandarinPolyphoneCatalog("x"); });
    EXPECT_EQ(error.message(), "expected '<hanzi><sep><bopomofo>', got 'x'");
}

TEST(MandarinPolyphoneCatalog, ToneDigitForm) {
    const std::pair<std::string, std::string> cases[] = {
        {"ㄏㄤˊ", "ㄏㄤ2"}, {"ㄏㄤ", "ㄏㄤ1"}, {"ㄏㄤˇ", "ㄏㄤ3"}, {"ㄏㄤˋ", "ㄏㄤ4"}, {"ㄇㄚ˙", "ㄇㄚ5"}, {"˙ㄇㄚ", "˙ㄇㄚ1"}, {"", ""},
    };
    for (const auto& [reading, expected] : cases) EXPECT_EQ(MandarinPolyphoneCatalog::toneDigitForm(reading), expected) << reading;
}

TEST(MandarinPolyphoneCatalog, LoadsAFile) {
    testsupport::TemporaryDirectory folder;
    EXPECT_EQ(MandarinPolyphoneCatalog::load(folder.write("POLYPHONIC_CHARS.txt", "行\tㄏㄤˊ\n")).labels(), Texts{"ㄏㄤˊ"});
    const auto error = testsupport::thrownError<platform::SystemError>(
        [&] { MandarinPolyphoneCatalog::load(folder.write("POLYPHONIC_CHARS.txt", "行\t\xFF\n")); });
    EXPECT_EQ(error.code(), 261);
    EXPECT_EQ(error.description(),
              "The file \u201cPOLYPHONIC_CHARS.txt\u201d couldn\u2019t be opened using text encoding Unicode (UTF-8).");
    EXPECT_THROW(MandarinPolyphoneCatalog::load(folder / "missing.txt"), platform::SystemError);
}
