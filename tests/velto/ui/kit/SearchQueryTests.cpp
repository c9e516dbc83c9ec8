#include <gtest/gtest.h>

#include "platform/text/Unicode.h"
#include "velto/core/TextSearch.h"
#include "velto/core/kit/SearchQuery.h"

using velto::kit::SearchQuery;

TEST(SearchQuery, FindsWhatTheLowerCasedCanonicalSearchFinds) {
    const char* searches[] = {"",
                              "tab",
                              "TAB",
                              " tab",
                              "Ta",
                              "é",
                              "e\xCC\x81",
                              "e",
                              "\xE2\x84\xAA" /* Kelvin sign */,
                              "k",
                              "\xCD\xBE" /* Greek question mark, ";" decomposed */,
                              ";",
                              "i\xCC\x87",
                              "\xC4\xB0" /* İ */,
                              "  ",
                              "`",
                              "@",
                              "{",
                              "tab key",
                              "ab\x7F"};
    const char* texts[] = {
        "", "Tab", "press tab", "tab key", "caf\xC3\xA9", "cafe\xCC\x81", "cafe", "Kubernetes", "a;b", "\xC4\xB0stanbul", "two  spaces",
        ("\xE2\x84\xAA"
         "elvin"),
        "TaB", "t",
        // Longer than a word of eight bytes, with matches at and across its edges,
        // bytes that look like a letter once 0x20 is set ('@' and '`', '[' and '{'),
        // and matches beside characters beyond ASCII.
        "a long line to look through for the TAB KEY at its very end: tab", "mail@example.com and [brackets] or {braces}",
        "xxxxxxxtab\xCC\x81 and then tab", "xxxxxxxtab\xCC\x81 only", "caf\xC3\xA9 tab\xC3\xA9 key",
        "\xE2\x80\x94 press the TAB key \xE2\x80\x94", "Kubernetes \xE2\x84\xAA is a kelvin", "del\x7F and ab\x7F"};
    for (const char* search : searches) {
        const SearchQuery query(search);
        for (const char* text : texts) {
            SCOPED_TRACE(testing::Message() << '"' << search << "\" in \"" << text << '"');
            EXPECT_EQ(query.foundIn(text),
                      velto::containsCanonically(platform::text::lowercased(text), platform::text::lowercased(search)));
        }
    }
    // What the comparison means, on a few of them.
    EXPECT_TRUE(SearchQuery("TAB").foundIn("press tab"));
    EXPECT_FALSE(SearchQuery(" tab").foundIn("tab key")) << "the search is not trimmed";
    EXPECT_TRUE(SearchQuery("\xE2\x84\xAA").foundIn("Kubernetes")) << "the Kelvin sign lower-cases to k";
    EXPECT_TRUE(SearchQuery("\xCD\xBE").foundIn("a;b"));
    EXPECT_FALSE(SearchQuery("e").foundIn("caf\xC3\xA9")) << "a match never ends inside a character";
    EXPECT_TRUE(SearchQuery("").foundIn(""));
}
