#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/text/Base64.h"

namespace {

std::optional<std::string> decoded(const std::string& text) {
    auto bytes = platform::text::decodeBase64IgnoringUnknownCharacters(text);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

}  // namespace

TEST(Base64, DecodesStandardTextSkippingCharactersOutsideTheAlphabet) {
    const struct {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"", ""},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"Zm9vYmFy", "foobar"},
        {"/+8=", "\xff\xef"},
        {"Zm9v\nYmFy\r\n", "foobar"},
        {" Zm\t9v-Ym_Fy.", "foobar"},
        {"Zm9vYg\n==\n", "foob"},
    };
    for (const auto& c : cases) EXPECT_EQ(decoded(c.text), c.bytes) << c.text;
}

TEST(Base64, RefusesIncompleteGroupsAndMisplacedPadding) {
    for (const char* text : {"Zm9", "Z", "Zm9vY", "Z===", "====", "=Zm9", "Zm=v", "Zg==Zg==", "Zg==Z", "Zm8=="}) {
        EXPECT_EQ(decoded(text), std::nullopt) << text;
    }
}
