#include <gtest/gtest.h>

#include "platform/text/NormalizationQuickCheck.h"
#include "platform/text/Unicode.h"
#include "platform/text/Utf8Encoding.h"

using namespace platform::text;

TEST(NormalizationQuickCheck, ComposedStartersStayPutUnderNfc) {
    // Every composed starter of the first plane is its own NFC form, alone and after a letter;
    // composing with a neighbour is what rules characters out.
    std::size_t starters = 0;
    for (char32_t c = 0; c < 0x10000; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || !isComposedStarter(c)) continue;
        ++starters;
        const std::string text = utf8FromScalars(std::u32string{U'e', c, U'a'});
        ASSERT_EQ(composed(text), text) << std::hex << static_cast<std::uint32_t>(c);
    }
    EXPECT_GT(starters, 50000u);
    for (char32_t c : {U'\u0301', U'\u0323', U'\u212B', U'\u1161', U'\u11A8', U'\u0344', U'\u0CD5', U'\u2126'})
        EXPECT_FALSE(isComposedStarter(c)) << std::hex << static_cast<std::uint32_t>(c);
    for (char32_t c : {U'a', U'\u00E9', U'\u00C5', U'\uAC00', U'\u2581', U'\U0001F600'})
        EXPECT_TRUE(isComposedStarter(c)) << std::hex << static_cast<std::uint32_t>(c);
}

TEST(Utf8Encoding, WritesEachScalarAndReplacesNonScalars) {
    EXPECT_EQ(utf8FromScalars(U"a\u00E9\u20AC\U0001F600"), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(utf8FromScalars(std::u32string{0xD800, 0x110000}), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(utf8FromScalars(scalars("Zo\xC3\xAB \xE2\x96\x81")), "Zo\xC3\xAB \xE2\x96\x81");
}
