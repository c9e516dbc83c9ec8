#include "velto/core/kit/TextTruncation.h"

#include <algorithm>
#include <optional>

#include "platform/text/TextBreaks.h"
#include "platform/text/Unicode.h"

namespace velto::kit {

namespace {

using platform::text::BreakFinder;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trimmedEnd(std::string_view text) {
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// A repaired text whose character boundaries and break opportunities are found as they are asked
// for: laying out a few lines reads about as much of the text as they show.
class Breakable {
public:
    explicit Breakable(std::string_view input)
        : text(platform::text::isValidUtf8(input) ? std::string(input) : platform::text::repairUtf8(input)),
          characters_(text, BreakFinder::Kind::character),
          breaks_(text, BreakFinder::Kind::line) {}
    Breakable(const Breakable&) = delete;
    Breakable& operator=(const Breakable&) = delete;

    const std::string text;

    std::string_view between(std::size_t from, std::size_t to) const { return std::string_view(text).substr(from, to - from); }
    // The end of `between(from, to)` without the blanks it ends with.
    std::size_t visibleEnd(std::size_t from, std::size_t to) const { return from + trimmedEnd(between(from, to)).size(); }

    // The character boundary after `offset` (the text's end at most), and the one before (0 at least).
    std::size_t nextCharacter(std::size_t offset) {
        const auto found = characters_.following(offset);
        return found ? found->offset : text.size();
    }
    std::size_t previousCharacter(std::size_t offset) {
        const auto found = characters_.preceding(offset);
        return found ? found->offset : 0;
    }
    // Where a line may begin after `offset`, and before it (0 not counted).
    std::optional<platform::text::LineBreak> nextBreak(std::size_t offset) { return breaks_.following(offset); }
    std::optional<platform::text::LineBreak> previousBreak(std::size_t offset) { return breaks_.preceding(offset); }

private:
    BreakFinder characters_;
    BreakFinder breaks_;
};

// The width of `lead` + b.between(from, to) + `trail`, or nothing when it is wider than `width`.
// A long text is first measured a growing prefix at a time, cut between characters, and is too
// wide as soon as one is: a text far wider than the width costs about what the width holds.
std::optional<double> widthWithin(Breakable& b, std::size_t from, std::size_t to, double width, const TextMeasure& measure,
                                  std::string_view lead = {}, std::string_view trail = {}) {
    const auto joined = [&](std::size_t end, std::string_view after) {
        std::string text;
        text.reserve(lead.size() + (end - from) + after.size());
        return text.append(lead).append(b.between(from, end)).append(after);
    };
    constexpr std::size_t firstPrefix = 256;
    for (std::size_t bytes = firstPrefix; bytes < to - from; bytes *= 2) {
        const std::size_t cut = b.nextCharacter(from + bytes - 1);
        if (cut >= to) break;
        if (measure(lead.empty() ? b.between(from, cut) : joined(cut, {})) > width) return std::nullopt;
    }
    const double whole = measure(lead.empty() && trail.empty() ? b.between(from, to) : joined(to, trail));
    return whole <= width ? std::optional(whole) : std::nullopt;
}

bool fits(Breakable& b, std::size_t from, std::size_t to, double width, const TextMeasure& measure, std::string_view lead = {},
          std::string_view trail = {}) {
    return widthWithin(b, from, to, width, measure, lead, trail).has_value();
}

struct Fitting {
    std::optional<std::size_t> last;   // the last value that fits
    std::optional<std::size_t> after;  // the one after it (the first when none fits), when there is one
};

// Of the values `next` makes one after the other (the first from `seed`, nothing after the last),
// the last for which `fits` holds, assuming it holds for a prefix of them. Probes in growing steps
// from the first, so only about twice as many values as fit are made and measured, however many
// follow.
template <class Next, class Fits>
Fitting lastFitting(std::size_t seed, Next next, Fits fits) {
    std::vector<std::size_t> seen;
    bool ended = false;
    const auto reach = [&](std::size_t index) {
        while (!ended && seen.size() <= index) {
            if (const auto value = next(seen.empty() ? seed : seen.back())) {
                seen.push_back(*value);
            } else {
                ended = true;
            }
        }
        return index < seen.size();
    };
    std::size_t fitted = 0;  // the values before it fit
    std::size_t failed = 0;  // the first known not to fit, or the number of values
    for (std::size_t probe = 0, step = 1;; probe += step, step *= 2) {
        if (!reach(probe) || !fits(seen[probe])) {
            failed = std::min(probe, seen.size());
            break;
        }
        fitted = probe + 1;
    }
    const auto first = std::partition_point(seen.begin() + std::ptrdiff_t(fitted), seen.begin() + std::ptrdiff_t(failed), fits);
    const auto count = std::size_t(first - seen.begin());
    Fitting result;
    if (count > 0) result.last = seen[count - 1];
    if (count < seen.size()) result.after = seen[count];
    return result;
}

struct Line {
    std::size_t end = 0;   // where its text ends
    std::size_t next = 0;  // where the next line starts
};

// The line starting at `start`.
Line nextLine(Breakable& b, std::size_t start, double width, const TextMeasure& measure) {
    // Break opportunities after `start`, up to and including the first hard one.
    bool hard = false;
    const auto nextBreak = [&](std::size_t offset) -> std::optional<std::size_t> {
        if (hard) return std::nullopt;
        const auto found = b.nextBreak(offset);
        if (!found) return std::nullopt;
        hard = found->hard;
        return found->offset;
    };
    const auto fitsBreak = [&](std::size_t offset) { return fits(b, start, b.visibleEnd(start, offset), width, measure); };
    const Fitting words = lastFitting(start, nextBreak, fitsBreak);
    if (words.last) return {*words.last, *words.last};

    // Not even one word fits: break between characters, at least one.
    const std::size_t limit = words.after.value_or(b.text.size());
    const auto nextCharacter = [&](std::size_t offset) -> std::optional<std::size_t> {
        if (offset >= limit) return std::nullopt;
        const std::size_t found = b.nextCharacter(offset);
        return found <= limit ? std::optional(found) : std::nullopt;
    };
    const Fitting characters =
        lastFitting(start, nextCharacter, [&](std::size_t offset) { return fits(b, start, offset, width, measure); });
    const std::size_t end = characters.last.value_or(b.nextCharacter(start));
    return {end, end};
}

std::vector<std::string> wrap(Breakable& b, double width, const TextMeasure& measure, std::size_t stopAfter) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < b.text.size() && lines.size() < stopAfter) {
        const Line line = nextLine(b, start, width, measure);
        lines.emplace_back(trimmedEnd(b.between(start, line.end)));
        start = line.next;
    }
    if (start < b.text.size()) lines.emplace_back();  // marks "more than stopAfter"
    return lines;
}

// Where the line ending at `end` starts when it takes as much as fits: at the earliest break
// opportunity of its paragraph; a word too wide for any line is broken between characters, and
// its last piece joins the line. At least one character.
std::size_t lineStartBefore(Breakable& b, std::size_t end, double width, const TextMeasure& measure) {
    // Where lines may start, the latest first, down to the paragraph's start.
    bool paragraphStart = false;
    const auto previousStart = [&](std::size_t offset) -> std::optional<std::size_t> {
        if (paragraphStart) return std::nullopt;
        const auto found = b.previousBreak(offset);
        paragraphStart = !found || found->hard;
        return found ? found->offset : 0;
    };
    const auto fitsFrom = [&](std::size_t start) { return fits(b, start, b.visibleEnd(start, end), width, measure); };
    // The earliest character after `from` and before `to` from which the line fits; `to` when none.
    const auto characterStart = [&](std::size_t from, std::size_t to) {
        const auto previousCharacter = [&](std::size_t offset) -> std::optional<std::size_t> {
            const std::size_t found = b.previousCharacter(offset);
            return found > from ? std::optional(found) : std::nullopt;
        };
        return lastFitting(to, previousCharacter, fitsFrom).last.value_or(to);
    };
    const Fitting starts = lastFitting(end, previousStart, fitsFrom);
    if (!starts.last) {
        // Even the last word is too wide: its last characters that fit, at least one.
        const std::size_t latest = *starts.after;
        const std::size_t from = characterStart(latest, end);
        if (from < end) return from;
        const std::size_t visibleEnd = b.visibleEnd(latest, end);
        return b.previousCharacter(visibleEnd > latest ? visibleEnd : end);
    }
    const std::size_t start = *starts.last;
    if (!starts.after || fits(b, *starts.after, b.visibleEnd(*starts.after, start), width, measure)) return start;
    return characterStart(*starts.after, start);
}

// Up to `maxLines` lines (start, end) that end the text, the last first, each
// as long as fits; they stop early at the text's start. Packing from the end
// keeps the most text that whole lines can show.
std::vector<std::pair<std::size_t, std::size_t>> packedFromEnd(Breakable& b, double width, std::size_t maxLines,
                                                               const TextMeasure& measure) {
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    std::size_t end = b.text.size();
    while (lines.size() < maxLines && end > 0) {
        const std::size_t start = lineStartBefore(b, end, width, measure);
        lines.emplace_back(start, end);
        end = start;
    }
    return lines;
}

// Where `count` characters before the text's end begin (0 when it has no more).
std::size_t lastCharactersStart(Breakable& b, std::size_t count) {
    std::size_t start = b.text.size();
    for (std::size_t i = 0; i < count && start > 0; ++i) start = b.previousCharacter(start);
    return start;
}

}  // namespace

std::size_t graphemeCount(std::string_view text) {
    return platform::text::graphemeCount(text);
}

std::string lastGraphemes(std::string_view text, std::size_t count) {
    Breakable whole(text);
    return whole.text.substr(lastCharactersStart(whole, count));
}

std::string tailAfterEllipsis(std::string_view text, std::size_t count) {
    Breakable whole(text);
    const std::size_t start = lastCharactersStart(whole, count);
    if (start == 0) return whole.text;
    return std::string(ellipsis) + whole.text.substr(start);
}

std::vector<std::string> wrappedLines(std::string_view text, double width, const TextMeasure& measure) {
    Breakable whole(text);
    return wrap(whole, width, measure, std::string::npos);
}

std::vector<std::string> headTruncatedLines(std::string_view text, double width, std::size_t maxLines, const TextMeasure& measure) {
    if (maxLines == 0) return {};
    Breakable whole(text);
    if (whole.text.empty()) return {};
    const auto packed = packedFromEnd(whole, width, maxLines, measure);
    if (packed.back().first == 0) {
        // It fits: set as usual, from the first line on.
        auto lines = wrap(whole, width, measure, maxLines);
        if (lines.size() <= maxLines) return lines;
        std::vector<std::string> fromEnd;
        for (auto line = packed.rbegin(); line != packed.rend(); ++line)
            fromEnd.emplace_back(trimmedEnd(whole.between(line->first, line->second)));
        return fromEnd;
    }
    // The first line kept: "…" and as many of the characters of its paragraph before the next
    // line as fit (0 not counted); the paragraph's start is looked for only as far back as that.
    const std::size_t end = maxLines == 1 ? whole.text.size() : packed[maxLines - 2].first;
    std::size_t walked = end;                   // no hard break from here to `end`
    std::optional<std::size_t> paragraphStart;  // once found
    const auto previousCharacter = [&](std::size_t offset) -> std::optional<std::size_t> {
        const std::size_t found = whole.previousCharacter(offset);
        while (!paragraphStart && walked > found) {
            const auto br = whole.previousBreak(walked);
            if (!br || br->hard) paragraphStart = br ? br->offset : 0;
            if (br) walked = br->offset;
        }
        if (found == 0 || (paragraphStart && found < *paragraphStart)) return std::nullopt;
        return found;
    };
    const auto fitsAfterEllipsis = [&](std::size_t offset) {
        return fits(whole, offset, whole.visibleEnd(offset, end), width, measure, ellipsis);
    };
    std::optional<std::size_t> cut = lastFitting(end, previousCharacter, fitsAfterEllipsis).last;
    // "…" leads a word, not a blank.
    while (cut && isBlank(whole.text[*cut])) {
        const std::size_t after = std::min(whole.nextCharacter(*cut), end);
        if (after != *cut + 1) break;
        cut = after < end ? std::optional(after) : std::nullopt;
    }
    const std::size_t from = cut.value_or(end);
    std::vector<std::string> lines{std::string(ellipsis).append(trimmedEnd(whole.between(from, end)))};
    for (std::size_t i = maxLines - 1; i-- > 0;) lines.emplace_back(trimmedEnd(whole.between(packed[i].first, packed[i].second)));
    return lines;
}

std::string headTruncated(std::string_view text, double width, const TextMeasure& measure) {
    auto lines = headTruncatedLines(text, width, 1, measure);
    return lines.empty() ? std::string() : lines.front();
}

std::vector<std::string> tailTruncatedLines(std::string_view text, double width, std::size_t maxLines, const TextMeasure& measure) {
    if (maxLines == 0) return {};
    Breakable whole(text);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < whole.text.size() && lines.size() + 1 < maxLines) {
        const Line line = nextLine(whole, start, width, measure);
        lines.emplace_back(trimmedEnd(whole.between(start, line.end)));
        start = line.next;
    }
    if (start >= whole.text.size()) return lines;
    const Line line = nextLine(whole, start, width, measure);
    if (line.next >= whole.text.size()) {
        lines.emplace_back(trimmedEnd(whole.between(start, line.end)));
        return lines;
    }
    // The last line: as much of the rest of its paragraph as fits before "…"; the paragraph's
    // end is looked for only as far as that.
    std::size_t walked = start;               // no hard break from `start` to here
    std::optional<std::size_t> paragraphEnd;  // once found
    const auto nextCharacter = [&](std::size_t offset) -> std::optional<std::size_t> {
        if (offset >= whole.text.size()) return std::nullopt;
        const std::size_t found = whole.nextCharacter(offset);
        while (!paragraphEnd && walked < found) {
            const auto br = whole.nextBreak(walked);
            if (!br || br->hard) paragraphEnd = br ? br->offset : whole.text.size();
            if (br) walked = br->offset;
        }
        if (paragraphEnd && found > *paragraphEnd) return std::nullopt;
        return found;
    };
    const auto fitsBeforeEllipsis = [&](std::size_t offset) {
        return fits(whole, start, whole.visibleEnd(start, offset), width, measure, {}, ellipsis);
    };
    const auto cut = lastFitting(start, nextCharacter, fitsBeforeEllipsis).last;
    lines.push_back(cut ? std::string(trimmedEnd(whole.between(start, *cut))).append(ellipsis) : std::string(ellipsis));
    return lines;
}

ParagraphWidths widestParagraph(std::string_view text, double limit, std::size_t maxParagraphs, bool fromEnd, const TextMeasure& measure) {
    Breakable whole(text);
    const std::size_t size = whole.text.size();
    ParagraphWidths result;
    const auto passed = [&result, limit] {
        result.widest = limit;
        result.pastLimit = true;
        return result;
    };
    // Each paragraph's end (its start, from the end) is looked for a growing stretch at a time,
    // and while it is not found, the stretch is measured: once one is wider than the limit, so is
    // the paragraph, and no more is read.
    std::size_t from = fromEnd ? size : 0;
    while (result.measured < maxParagraphs && (fromEnd ? from > 0 : from < size)) {
        ++result.measured;
        std::size_t walked = from;
        std::optional<std::size_t> other;  // the paragraph's other end, once found
        for (std::size_t bytes = 256; !other; bytes *= 2) {
            if (!fromEnd) {
                while (!other && walked < from + bytes) {
                    const auto br = whole.nextBreak(walked);
                    if (br) walked = br->offset;
                    if (!br || br->hard) other = br ? br->offset : size;
                }
                if (!other && measure(trimmedEnd(whole.between(from, whole.nextCharacter(from + bytes - 1)))) > limit) return passed();
            } else {
                while (!other && walked + bytes > from) {
                    const auto br = whole.previousBreak(walked);
                    if (br) walked = br->offset;
                    if (!br || br->hard) other = br ? br->offset : 0;
                }
                if (!other && measure(trimmedEnd(whole.between(whole.previousCharacter(from - bytes + 1), from))) > limit) return passed();
            }
        }
        const auto [start, end] = fromEnd ? std::pair(*other, from) : std::pair(from, *other);
        const auto width = widthWithin(whole, start, whole.visibleEnd(start, end), limit, measure);
        if (!width) return passed();
        result.widest = std::max(result.widest, *width);
        from = *other;
    }
    return result;
}

std::string leadingText(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    // Whether a character ends at the limit depends on what follows: a window a little past it
    // shows where the character the limit falls in starts.
    constexpr std::size_t lookahead = 64;
    Breakable window(text.substr(0, maxBytes + lookahead));
    std::size_t cut = window.text.size() <= maxBytes ? window.text.size() : window.previousCharacter(maxBytes + 1);
    if (cut == 0) {
        // One character longer than the limit: between two of its code points.
        cut = std::min(maxBytes, window.text.size());
        while (cut > 0 && (static_cast<unsigned char>(window.text[cut]) & 0xC0) == 0x80) --cut;
    }
    return window.text.substr(0, cut).append(ellipsis);
}

}  // namespace velto::kit
