#include <gtest/gtest.h>

#include <functional>

#include "velto/core/kit/TextTruncation.h"

using namespace velto::kit;

namespace {

// Every user-perceived character is 10 points wide, "…" included.
const TextMeasure tenEach = [](std::string_view text) { return 10.0 * double(graphemeCount(text)); };

}  // namespace

TEST(TextTruncation, LastGraphemesCountUserPerceivedCharacters) {
    EXPECT_EQ(lastGraphemes("hello", 3), "llo");
    EXPECT_EQ(lastGraphemes("hi", 5), "hi");
    // "é" as e + combining accent, and a thumbs up with its skin tone: one each.
    EXPECT_EQ(lastGraphemes("ae\xCC\x81\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 2), "e\xCC\x81\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
    EXPECT_EQ(graphemeCount("ae\xCC\x81\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"), 3u);
    EXPECT_EQ(lastGraphemes("a\xFF", 1), "\xEF\xBF\xBD") << "invalid bytes read as U+FFFD";
}

TEST(TextTruncation, WrapsAtBreakOpportunities) {
    struct Case {
        const char* name;
        const char* text;
        double width;
        std::vector<std::string> lines;
    } cases[] = {
        {"fits", "one two", 70, {"one two"}},
        {"blanks at a line end do not count", "one two three", 70, {"one two", "three"}},
        {"long word broken between characters", "abcdefghij", 40, {"abcd", "efgh", "ij"}},
        {"line feed ends a line", "ab\ncd", 200, {"ab", "cd"}},
        {"narrower than one character", "ab", 5, {"a", "b"}},
        {"empty", "", 100, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wrappedLines(c.text, c.width, tenEach), c.lines);
    }
}

TEST(TextTruncation, HeadTruncationKeepsTheNewestWords) {
    EXPECT_EQ(headTruncated("short", 100, tenEach), "short");
    EXPECT_EQ(headTruncated("the quick brown fox", 100, tenEach), "\u2026brown fox") << "ellipsis counted inside the width";
    EXPECT_EQ(headTruncated("abc", 5, tenEach), "\u2026");

    EXPECT_EQ(headTruncatedLines("one two three four", 100, 2, tenEach), (std::vector<std::string>{"one two", "three four"}))
        << "fits: unchanged";
    EXPECT_EQ(headTruncatedLines("one two three four five six seven", 100, 2, tenEach),
              (std::vector<std::string>{"\u2026four five", "six seven"}))
        << "no: the head goes";
    struct Case {
        const char* name;
        std::string text;
        double width;
        std::vector<std::string> lines;
    } cases[] = {
        {"a word too wide is broken and its last piece shares a line",
         std::string(2000, 'x') + " end",
         120,
         {"\u2026" + std::string(11, 'x'), "xxxxxxxx end"}},
        {"a line feed ends the first line kept", "aa bb\ncc dd ee ff", 50, {"\u2026c dd", "ee ff"}},
        {"no blank after the ellipsis", "aaaa bb cc", 40, {"\u2026bb", "cc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(headTruncatedLines(c.text, c.width, 2, tenEach), c.lines);
    }
}

TEST(TextTruncation, TailTruncationOnUpToThreeLines) {
    EXPECT_EQ(tailTruncatedLines("one two three", 70, 3, tenEach), (std::vector<std::string>{"one two", "three"}));
    EXPECT_EQ(tailTruncatedLines("aa bb cc dd ee ff gg", 50, 3, tenEach), (std::vector<std::string>{"aa bb", "cc dd", "ee f\u2026"}));
    EXPECT_EQ(tailTruncatedLines("aa bb cc dd", 50, 1, tenEach), (std::vector<std::string>{"aa b\u2026"}));
    EXPECT_EQ(tailTruncatedLines("first\nsecond line", 200, 1, tenEach), (std::vector<std::string>{"first\u2026"}));
}

// A preview of a long transcript once measured the whole text for every line: laying out a few
// lines now reads about as much of the text as they show, and the lines are those of any text
// that starts (or, cut at the head, ends) the same way.
TEST(TextTruncation, LongTextsAreMeasuredOnlyAsFarAsTheLinesShow) {
    std::string words;
    for (int i = 0; words.size() < (1 << 20); ++i) words += (i % 3 ? "word " : "longer\nwords ");
    const std::string paragraph = std::string(1 << 20, 'x') + " end";
    std::size_t measured = 0;
    const TextMeasure counting = [&](std::string_view text) {
        measured += text.size();
        return tenEach(text);
    };
    struct Case {
        const char* name;
        std::function<std::vector<std::string>(std::string_view)> lay;
        std::size_t kept;  // bytes of the text the lines can depend on, from the start or from the end
        bool fromEnd;
    } cases[] = {
        {"tail, three lines", [&](std::string_view text) { return tailTruncatedLines(text, 100, 3, counting); }, 4096, false},
        {"head, two lines", [&](std::string_view text) { return headTruncatedLines(text, 100, 2, counting); }, 4096, true},
        {"width of the first paragraph",
         [&](std::string_view text) { return std::vector{std::to_string(widestParagraph(text, 400, 1, false, counting).widest)}; }, 4096, false},
        {"width of the last paragraph",
         [&](std::string_view text) { return std::vector{std::to_string(widestParagraph(text, 400, 1, true, counting).widest)}; }, 4096, true},
    };
    for (const auto& c : cases) {
        for (const std::string& text : {words, paragraph}) {
            SCOPED_TRACE(std::string(c.name) + (text == words ? ", words" : ", one long word"));
            const std::string_view part =
                c.fromEnd ? std::string_view(text).substr(text.size() - c.kept) : std::string_view(text).substr(0, c.kept);
            measured = 0;
            const auto lines = c.lay(text);
            EXPECT_LT(measured, 64u << 10);
            if (text == words) {
                EXPECT_EQ(lines, c.lay(part));
            }
        }
    }
}

TEST(TextTruncation, WidestParagraphCountsTheParagraphsItMeasured) {
    struct Case {
        const char* name;
        double limit;
        std::size_t maxParagraphs;
        bool fromEnd;
        ParagraphWidths expected;
    } cases[] = {
        {"all", 1000, 5, false, {40, 3, false}},
        {"the last", 1000, 1, true, {30, 1, false}},
        {"the first two", 1000, 2, false, {40, 2, false}},
        {"stops at the first wider than the limit", 35, 5, false, {35, 2, true}},
        {"from the end too", 35, 5, true, {35, 2, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = widestParagraph("ab\nabcd\nabc", c.limit, c.maxParagraphs, c.fromEnd, tenEach);
        EXPECT_EQ(found.widest, c.expected.widest);
        EXPECT_EQ(found.measured, c.expected.measured);
        EXPECT_EQ(found.pastLimit, c.expected.pastLimit);
    }
    EXPECT_EQ(widestParagraph("", 100, 2, false, tenEach).measured, 0u);
    EXPECT_EQ(widestParagraph("a\n\n", 100, 5, false, tenEach).measured, 2u) << "as many as its wrapped lines";
}

TEST(TextTruncation, LeadingTextCutsBetweenCharactersAndSaysItGoesOn) {
    const std::string accented = "e\xCC\x81";  // e and a combining accent: one character of three bytes
    const auto marks = [](std::size_t bytes) {
        std::string accents;
        while (accents.size() < bytes) accents += "\xCC\x81";
        return accents;
    };
    struct Case {
        const char* name;
        std::string text;
        std::size_t maxBytes;
        std::string expected;
    } cases[] = {
        {"short enough", "hello", 5, "hello"},
        {"cut", "hello world", 5, "hello\u2026"},
        {"not inside a character", "ab" + accented + "cd", 4, "ab\u2026"},
        {"right after one", "ab" + accented + "cd", 5, "ab" + accented + "\u2026"},
        {"one character longer than the limit: between code points", "a" + marks(300), 101, "a" + marks(100) + "\u2026"},
        {"nothing fits", "hello", 0, "\u2026"},
        {"invalid bytes repaired", "ab\xFF" + std::string(20, 'c'), 6, "ab\xEF\xBF\xBD" "c\u2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(leadingText(c.text, c.maxBytes), c.expected);
    }
}
