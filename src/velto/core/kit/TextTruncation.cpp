#include "velto/core/kit/TextTruncation.h"

#include <algorithm>
#include <iterator>

#include "platform/text/TextBreaks.h"
#include "platform/text/Unicode.h"

namespace velto::kit {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trimmedEnd(std::string_view text) {
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// A repaired text with its character boundaries and break opportunities.
struct Breakable {
    std::string text;
    std::vector<std::size_t> graphemes;  // 0 ... size
    std::vector<platform::text::LineBreak> breaks;

    explicit Breakable(std::string_view input)
        : text(platform::text::repairUtf8(input)),
          graphemes(platform::text::graphemeBoundaries(text)),
          breaks(platform::text::lineBreaks(text)) {}

    std::string_view between(std::size_t from, std::size_t to) const { return std::string_view(text).substr(from, to - from); }
};

// The largest candidate in (begin, end] for which `fits` holds, assuming it
// holds for a prefix of the candidates; `end` when none does.
template <class Iterator, class Fits>
Iterator lastFitting(Iterator begin, Iterator end, Fits fits) {
    auto first = std::partition_point(begin, end, fits);
    return first == begin ? end : std::prev(first);
}

// Where the line starting at `start` ends, and where the next line starts.
std::pair<std::size_t, std::size_t> nextLine(const Breakable& b, std::size_t start, double width, const TextMeasure& measure) {
    // Break opportunities after `start`, up to and including the first hard one.
    auto first = std::upper_bound(b.breaks.begin(), b.breaks.end(), start, [](std::size_t s, const auto& br) { return s < br.offset; });
    auto last = std::find_if(first, b.breaks.end(), [](const auto& br) { return br.hard; });
    if (last != b.breaks.end()) ++last;
    auto fitsBreak = [&](const platform::text::LineBreak& br) { return measure(trimmedEnd(b.between(start, br.offset))) <= width; };
    auto fitting = lastFitting(first, last, fitsBreak);
    if (fitting != last) return {fitting->offset, fitting->offset};

    // Not even one word fits: break between characters, at least one.
    const std::size_t limit = first != last ? first->offset : b.text.size();
    auto from = std::upper_bound(b.graphemes.begin(), b.graphemes.end(), start);
    auto to = std::upper_bound(from, b.graphemes.end(), limit);
    auto fitsCharacter = [&](std::size_t offset) { return measure(b.between(start, offset)) <= width; };
    auto character = lastFitting(from, to, fitsCharacter);
    if (character == to) character = from;
    if (character == b.graphemes.end()) return {b.text.size(), b.text.size()};
    return {*character, *character};
}

std::vector<std::string> wrap(const Breakable& b, double width, const TextMeasure& measure, std::size_t stopAfter) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < b.text.size() && lines.size() < stopAfter) {
        auto [end, next] = nextLine(b, start, width, measure);
        lines.emplace_back(trimmedEnd(b.between(start, end)));
        start = next;
    }
    if (start < b.text.size()) lines.emplace_back();  // marks "more than stopAfter"
    return lines;
}

// The first of the ascending offsets in [first, last) at which `fits` holds,
// assuming it holds from some offset on; `last` when none does. Searches back
// from the end in growing steps, so only about as much text as fits is
// measured, however long the text.
template <class Iterator, class Fits>
Iterator earliestFitting(Iterator first, Iterator last, Fits fits) {
    Iterator good = last;
    for (std::ptrdiff_t step = 1;; step *= 2) {
        const std::ptrdiff_t left = std::distance(first, good);
        if (left == 0) return good;
        Iterator probe = std::prev(good, std::min(step, left));
        if (!fits(*probe)) return std::partition_point(std::next(probe), good, [&](std::size_t offset) { return !fits(offset); });
        good = probe;
    }
}

// Where the paragraph holding the line that ends at `end` begins.
std::size_t paragraphStart(const Breakable& b, std::size_t end) {
    std::size_t start = 0;
    for (const auto& br : b.breaks) {
        if (br.offset >= end) break;
        if (br.hard) start = br.offset;
    }
    return start;
}

// Where the line ending at `end` starts when it takes as much as fits: at
// the earliest break opportunity of its paragraph; a word too wide for any
// line is broken between characters, and its last piece joins the line.
// At least one character.
std::size_t lineStartBefore(const Breakable& b, std::size_t end, double width, const TextMeasure& measure) {
    const std::size_t floor = paragraphStart(b, end);
    std::vector<std::size_t> starts{floor};
    for (const auto& br : b.breaks)
        if (br.offset > floor && br.offset < end) starts.push_back(br.offset);
    auto fits = [&](std::size_t start) { return measure(trimmedEnd(b.between(start, end))) <= width; };
    auto characterStart = [&](std::size_t from, std::size_t to) {
        auto first = std::upper_bound(b.graphemes.begin(), b.graphemes.end(), from);
        auto last = std::lower_bound(first, b.graphemes.end(), to);
        auto found = earliestFitting(first, last, fits);
        return found != last ? *found : to;
    };
    auto start = earliestFitting(starts.begin(), starts.end(), fits);
    if (start == starts.end()) {
        // Even the last word is too wide: its last characters that fit, at least one.
        const std::size_t from = characterStart(starts.back(), end);
        if (from < end) return from;
        const std::size_t visibleEnd = starts.back() + trimmedEnd(b.between(starts.back(), end)).size();
        return *std::prev(std::lower_bound(b.graphemes.begin(), b.graphemes.end(), visibleEnd > starts.back() ? visibleEnd : end));
    }
    if (start == starts.begin() || measure(trimmedEnd(b.between(*std::prev(start), *start))) <= width) return *start;
    return characterStart(*std::prev(start), *start);
}

// Up to `maxLines` lines (start, end) that end the text, the last first, each
// as long as fits; they stop early at the text's start. Packing from the end
// keeps the most text that whole lines can show.
std::vector<std::pair<std::size_t, std::size_t>> packedFromEnd(const Breakable& b, double width, std::size_t maxLines,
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

}  // namespace

std::size_t graphemeCount(std::string_view text) {
    return platform::text::graphemeBoundaries(platform::text::repairUtf8(text)).size() - 1;
}

std::string lastGraphemes(std::string_view text, std::size_t count) {
    std::string repaired = platform::text::repairUtf8(text);
    auto boundaries = platform::text::graphemeBoundaries(repaired);
    const std::size_t characters = boundaries.size() - 1;
    if (count >= characters) return repaired;
    return repaired.substr(boundaries[characters - count]);
}

std::string tailAfterEllipsis(std::string_view text, std::size_t count) {
    if (graphemeCount(text) <= count) return platform::text::repairUtf8(text);
    return std::string(ellipsis) + lastGraphemes(text, count);
}

std::vector<std::string> wrappedLines(std::string_view text, double width, const TextMeasure& measure) {
    return wrap(Breakable(text), width, measure, std::string::npos);
}

std::vector<std::string> headTruncatedLines(std::string_view text, double width, std::size_t maxLines, const TextMeasure& measure) {
    if (maxLines == 0) return {};
    const Breakable whole(text);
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
    // The first line kept: "…" and as many of the characters before the next line as fit.
    const std::size_t end = maxLines == 1 ? whole.text.size() : packed[maxLines - 2].first;
    const std::size_t floor = paragraphStart(whole, end);
    auto first = std::upper_bound(whole.graphemes.begin(), whole.graphemes.end(), floor == 0 ? 0 : floor - 1);
    auto last = std::lower_bound(first, whole.graphemes.end(), end);
    auto withEllipsis = [&](std::size_t offset) { return std::string(ellipsis) + std::string(trimmedEnd(whole.between(offset, end))); };
    auto cut = earliestFitting(first, last, [&](std::size_t offset) { return measure(withEllipsis(offset)) <= width; });
    // "…" leads a word, not a blank.
    while (cut != last && isBlank(whole.text[*cut]) && (std::next(cut) == last ? end : *std::next(cut)) == *cut + 1) ++cut;
    std::vector<std::string> lines{withEllipsis(cut == last ? end : *cut)};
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
        auto [end, next] = nextLine(whole, start, width, measure);
        lines.emplace_back(trimmedEnd(whole.between(start, end)));
        start = next;
    }
    if (start >= whole.text.size()) return lines;
    auto [end, next] = nextLine(whole, start, width, measure);
    if (next >= whole.text.size()) {
        lines.emplace_back(trimmedEnd(whole.between(start, end)));
        return lines;
    }
    // The last line: as much of the rest of its paragraph as fits before "…".
    auto hard = std::find_if(whole.breaks.begin(), whole.breaks.end(), [&](const auto& br) { return br.offset > start && br.hard; });
    const std::size_t limit = hard == whole.breaks.end() ? whole.text.size() : hard->offset;
    auto from = std::upper_bound(whole.graphemes.begin(), whole.graphemes.end(), start);
    auto to = std::upper_bound(from, whole.graphemes.end(), limit);
    auto withEllipsis = [&](std::size_t offset) { return std::string(trimmedEnd(whole.between(start, offset))) + std::string(ellipsis); };
    auto fits = lastFitting(from, to, [&](std::size_t offset) { return measure(withEllipsis(offset)) <= width; });
    lines.push_back(fits == to ? std::string(ellipsis) : withEllipsis(*fits));
    return lines;
}

}  // namespace velto::kit
