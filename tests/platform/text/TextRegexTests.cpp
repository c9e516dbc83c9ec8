#include <gtest/gtest.h>

#include "TextTestSupport.h"
#include "platform/text/TextRegex.h"
#include "platform/text/Unicode.h"

using platform::text::TextRegex;
using platform::text::TextRegexError;
using platform::text::TextRegexMatch;
using platform::text::TextRegexOptions;
using platform::text::Utf16Range;

namespace {
// A match as "start-end:group0|group1|...", a group that took no part written as "-".
std::string describe(const TextRegexMatch& match) {
    std::string out = std::to_string(match.range().start) + "-" + std::to_string(match.range().end) + ":";
    for (std::size_t g = 0; g < match.groupCount(); ++g) {
        if (g > 0) out += "|";
        out += match.participated(g) ? match.text(g) : "-";
    }
    return out;
}

std::vector<std::string> describeAll(const TextRegex& regex, std::string_view text) {
    std::vector<std::string> out;
    for (const auto& match : regex.findAll(text)) out.push_back(describe(match));
    return out;
}
}  // namespace

TEST(TextRegex, FindsEveryMatchWithUtf16RangesAndGroups) {
    struct Case {
        const char* pattern;
        TextRegexOptions options;
        const char* text;
        std::vector<std::string> matches;
    } cases[] = {
        {"(\\d{4})年(\\d{1,2})月(\\d{1,2})[日号]", {}, "于2024年3月5号到", {"1-10:2024年3月5号|2024|3|5"}},
        // \d is any decimal digit; an astral character before the match takes two units.
        {"\\d+", {}, "\xF0\x9F\x98\x80\xD9\xA3\xD9\xA4 and 12", {"2-4:\xD9\xA3\xD9\xA4", "9-11:12"}},
        // Han characters are word characters, so no boundary between "5" and "年" by default...
        {"(\\d{4})-(\\d{1,2})-(\\d{1,2})\\b", {}, "2024-03-05年 2024-03-05", {"12-22:2024-03-05|2024|03|05"}},
        // ...while Unicode's word rules put one there.
        {"(\\d{4})-(\\d{1,2})-(\\d{1,2})\\b",
         {.unicodeWordBoundaries = true},
         "2024-03-05年 2024-03-05",
         {"0-10:2024-03-05|2024|03|05", "12-22:2024-03-05|2024|03|05"}},
        {"(a)|(b)", {}, "ab", {"0-1:a|a|-", "1-2:b|-|b"}},
        {"[¥￥](\\d+(?:\\.\\d+)?)", {}, "￥12 ¥3.50", {"0-3:￥12|12", "4-9:¥3.50|3.50"}},
        {"<phoneme\\s+([^>]+)>([^<]*)</phoneme>",
         {.caseInsensitive = true},
         "say <PHONEME ph=\"x\">tomato</Phoneme>!",
         {"4-36:<PHONEME ph=\"x\">tomato</Phoneme>|ph=\"x\"|tomato"}},
        {"<phoneme\\s+([^>]+)>([^<]*)</phoneme>", {}, "<PHONEME ph=\"x\">tomato</Phoneme>", {}},
        // Empty matches advance one character; surrogate pairs are not split.
        {"x*", {}, "a\xF0\x9F\x98\x80", {"0-0:", "1-1:", "3-3:"}},
        {"(\\d+)\"", {}, "2' 30\"", {"3-6:30\"|30"}},
    };
    for (const auto& c : cases) EXPECT_EQ(describeAll(TextRegex(c.pattern, c.options), c.text), c.matches) << c.pattern << " on " << c.text;
}

TEST(TextRegex, GroupAccessAndTheUtf16Interface) {
    TextRegex regex(u"(\\d+)(?:\\.(\\d+))?");
    EXPECT_EQ(regex.captureGroupCount(), 2u);
    auto match = regex.findFirst(u"v 12 3.4");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->range(), (Utf16Range{2, 4}));
    EXPECT_FALSE(match->participated(2));
    EXPECT_EQ(match->utf16(2), u"");
    EXPECT_EQ(match->texts(), (std::vector<std::string>{"12", "12", ""}));
    EXPECT_THROW(match->groupRange(3), std::out_of_range);
    EXPECT_FALSE(regex.findFirst(u"none"));
    EXPECT_TRUE(regex.contains("x9"));
    EXPECT_FALSE(regex.contains(""));
}

TEST(TextRegex, ReplacesEveryMatch) {
    TextRegex digits("(\\d+)/(\\d+)");
    EXPECT_EQ(digits.replaceAll("1/2 and 30/4", [](const TextRegexMatch& m) { return m.text(2) + "分之" + m.text(1); }),
              "2分之1 and 4分之30");
    EXPECT_EQ(digits.replaceAll("no match", [](const TextRegexMatch&) { return std::string("x"); }), "no match");
    // \s holds line breaks and the no-break space; the replacement is literal.
    TextRegex space("\\s+");
    EXPECT_EQ(space.replaceAll("a \t\n\xC2\xA0"
                               "b  c\xE3\x80\x80",
                               "$1"),
              "a$1b$1c$1");
    EXPECT_EQ(space.replaceAll(u"x  y", u"\\$0"), u"x\\$0y");
    EXPECT_EQ(TextRegex(u"").replaceAll(u"ab", u"-"), u"-a-b-");
}

TEST(TextRegex, BadPatternsAreTypedErrors) {
    struct Case {
        const char* pattern;
        std::size_t position;
        const char* reason;
    } cases[] = {
        {"(ab", 3, "U_REGEX_MISMATCHED_PAREN"},
        {"a{2,1}", 6, "U_REGEX_MAX_LT_MIN"},
        {"[a-", 3, "U_REGEX_INVALID_RANGE"},
        {"x\\", 2, "U_REGEX_BAD_ESCAPE_SEQUENCE"},
    };
    for (const auto& c : cases) {
        try {
            TextRegex regex(c.pattern);
            ADD_FAILURE() << c.pattern << " compiled";
        } catch (const TextRegexError& error) {
            EXPECT_EQ(error.kind(), TextRegexError::Kind::invalidPattern);
            EXPECT_EQ(error.reason(), c.reason) << c.pattern;
            EXPECT_EQ(error.description(), "Invalid regular expression \"" + std::string(c.pattern) + "\" at position " +
                                               std::to_string(c.position) + ": " + c.reason);
        }
    }
}

TEST(TextRegex, SearchThatExhaustsTheStackFailsInsteadOfMissing) {
    std::u16string text(1'000'000, u'a');
    TextRegex regex(u"(a|b)*c");
    try {
        regex.findAll(text);
        ADD_FAILURE() << "no error";
    } catch (const TextRegexError& error) {
        EXPECT_EQ(error.kind(), TextRegexError::Kind::searchFailed);
        EXPECT_EQ(error.description(), "Regular expression \"(a|b)*c\" failed: U_REGEX_STACK_OVERFLOW");
    }
}

TEST(TextRegex, OnePatternServesSeveralThreads) {
    const TextRegex regex("(\\d+)-(\\w+)");
    EXPECT_EQ(text_test::concurrentFailures(6, 300,
                                            [&](std::size_t t, int i) {
                                                auto tag = std::to_string(t);
                                                auto matches = regex.findAll(std::to_string(i) + "-w" + tag + " x " + tag + "-z");
                                                return matches.size() == 2 && matches[0].text(2) == "w" + tag && matches[1].text(1) == tag;
                                            }),
              0);
}
