#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Line wrapping and truncation of UTF-8 texts against a width, measured by a
// function the caller gives (kit::textMeasure(role) on the widget side), so
// layouts are tested without fonts. Invalid UTF-8 is repaired first; cuts
// fall only between user-perceived characters. Truncated lines cost what they
// show: only about as much of a long text is broken and measured.
namespace velto::kit {

// Width in points of one line of text.
using TextMeasure = std::function<double(std::string_view)>;

inline constexpr std::string_view ellipsis = "\u2026";

std::size_t graphemeCount(std::string_view text);
// The last `count` user-perceived characters (the whole text when shorter).
std::string lastGraphemes(std::string_view text, std::size_t count);
// The text when it has at most `count` characters, else "…" and its last `count`.
std::string tailAfterEllipsis(std::string_view text, std::size_t count);

// Greedy wrapping at line-break opportunities; a line feed always ends a
// line, blanks at the end of a line do not count against the width, and a
// word wider than the width is broken between characters (at least one per
// line). No lines for an empty text.
std::vector<std::string> wrappedLines(std::string_view text, double width, const TextMeasure& measure);

// The wrapped text in at most `maxLines` lines; when it needs more, the head
// is cut and "…" leads what is kept, so the newest words stay visible.
std::vector<std::string> headTruncatedLines(std::string_view text, double width, std::size_t maxLines, const TextMeasure& measure);
std::string headTruncated(std::string_view text, double width, const TextMeasure& measure);

// The wrapped text in at most `maxLines` lines; when it needs more, the last
// line kept ends in "…".
std::vector<std::string> tailTruncatedLines(std::string_view text, double width, std::size_t maxLines, const TextMeasure& measure);

struct ParagraphWidths {
    double widest = 0;          // no more than the limit
    std::size_t measured = 0;   // paragraphs, up to the first wider than the limit
    bool pastLimit = false;     // the last one measured is wider than the limit
};

// The width of the widest of the text's first `maxParagraphs` paragraphs (the
// last ones `fromEnd`), blanks at their ends not counting: the widest of its
// wrappedLines at an unlimited width. No more than `limit`: measuring stops at
// the first paragraph wider, which is measured no further than it takes to
// pass it.
ParagraphWidths widestParagraph(std::string_view text, double limit, std::size_t maxParagraphs, bool fromEnd, const TextMeasure& measure);

// The text when it has at most `maxBytes` bytes, else its first characters
// within them and "…": a preview lays out no more of a long text, and still
// shows that it goes on however wide it is.
std::string leadingText(std::string_view text, std::size_t maxBytes);

}  // namespace velto::kit
