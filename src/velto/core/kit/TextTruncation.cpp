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

std::vector<std::string> wrappedLines(std::string_view text, double width, const TextMeasure& measure) {
    return wrap(Breakable(text), width, measure, std::string::npos);
}

std::vector<std::string> headTruncatedLines(std::string_view text, double width, std::size_t maxLines, const TextMeasure& measure) {
    if (maxLines == 0) return {};
    Breakable whole(text);
    auto lines = wrap(whole, width, measure, maxLines);
    if (lines.size() <= maxLines) return lines;
    // The fewest characters to drop so that "…" and the rest fit.
    auto fitsAfterCut = [&](std::size_t cut) {
        return wrap(Breakable(std::string(ellipsis) + whole.text.substr(cut)), width, measure, maxLines).size() <= maxLines;
    };
    auto cut =
        std::partition_point(whole.graphemes.begin(), whole.graphemes.end(), [&](std::size_t offset) { return !fitsAfterCut(offset); });
    const std::size_t offset = cut == whole.graphemes.end() ? whole.text.size() : *cut;
    return wrap(Breakable(std::string(ellipsis) + whole.text.substr(offset)), width, measure, maxLines);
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
