#include <gtest/gtest.h>

#include "platform/text/Normalization.h"
#include "platform/text/Unicode.h"

using namespace platform::text;

TEST(Normalization, CompatibilityFormsAndDiacriticFolding) {
    struct Case {
        const char* text;
        const char* nfkc;
        const char* nfkd;
        const char* folded;
    } cases[] = {
        {"plain ASCII", "plain ASCII", "plain ASCII", "plain ASCII"},
        {"\xEF\xBC\xB2\xEF\xBC\x92", "R2", "R2", "\xEF\xBC\xB2\xEF\xBC\x92"},  // full-width R2
        {"\xEF\xAC\x81"
         "ne",
         "fine", "fine",
         "\xEF\xAC\x81"
         "ne"},                                      // fi ligature
        {"\xE2\x91\xA0", "1", "1", "\xE2\x91\xA0"},  // circled one
        {"Zo\xC3\xAB", "Zo\xC3\xAB", "Zoe\xCC\x88", "Zoe"},
        {"Zoe\xCC\x88", "Zo\xC3\xAB", "Zoe\xCC\x88", "Zoe"},
        {"Vi\xE1\xBB\x87t", "Vi\xE1\xBB\x87t", "Vie\xCC\xA3\xCC\x82t", "Viet"},                    // two marks on one letter
        {"\xC3\xB8 \xC5\x82", "\xC3\xB8 \xC5\x82", "\xC3\xB8 \xC5\x82", "\xC3\xB8 \xC5\x82"},      // not decomposable: kept
        {"\xED\x95\x9C", "\xED\x95\x9C", "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", "\xED\x95\x9C"},  // Hangul recomposes
        {"\xE0\xA4\x95\xE0\xA4\xBE", "\xE0\xA4\x95\xE0\xA4\xBE", "\xE0\xA4\x95\xE0\xA4\xBE",
         "\xE0\xA4\x95\xE0\xA4\xBE"},  // spacing mark kept
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b",
         "a\xEF\xBF\xBD"
         "b",
         "a\xEF\xBF\xBD"
         "b"},  // repaired
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compatibilityComposed(c.text), c.nfkc) << c.text;
        EXPECT_EQ(compatibilityDecomposed(c.text), c.nfkd) << c.text;
        EXPECT_EQ(diacriticsFolded(c.text), c.folded) << c.text;
    }
}

TEST(Normalization, CanonicalKeysMeetForEquivalentTexts) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"caf\xC3\xA9", "cafe\xCC\x81", true},
        {"\xE2\x84\xAB", "\xC3\x85", true},                // Angstrom sign and A with ring
        {"e\xCC\xA3\xCC\x82", "e\xCC\x82\xCC\xA3", true},  // marks in either order
        {"\xEF\xAC\x81", "fi", false},                     // compatibility only
        {"e", "\xC3\xA9", false},
    };
    for (const auto& c : cases) EXPECT_EQ(canonicalKey(c.a) == canonicalKey(c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(canonicalKey("cafe\xCC\x81"), "caf\xC3\xA9");
    EXPECT_EQ(decomposed("caf\xC3\xA9"), "cafe\xCC\x81");
    EXPECT_EQ(composed("\xE0\x80"
                       "x"),
              "\xEF\xBF\xBD\xEF\xBF\xBD"
              "x");  // one U+FFFD per maximal bad subpart
}
