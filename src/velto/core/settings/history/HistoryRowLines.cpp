#include "velto/core/settings/history/HistoryRowLines.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "velto/core/settings/history/HistoryPaneLayout.h"

namespace velto {

namespace {

// Pairs of letters set closer or wider than their advances added up (kerning)
// move a line's width by less than this share of it.
constexpr double kerningShare = 0.15;

// Characters drawn one beside the other, each as wide as alone, and none of
// them a break or a blank that a line's end would drop: no marks that join
// the one before, no spaces but U+0020, no controls, no scripts that shape.
bool standsAlone(char32_t c) {
    struct Range {
        char32_t first, last;
    };
    static constexpr Range ranges[] = {
        {0x20, 0x7E},     {0xA1, 0xAC},     {0xAE, 0x24F},     // Latin (no-break space and soft hyphen aside)
        {0x370, 0x3FF},   {0x400, 0x4FF},                      // Greek, Cyrillic
        {0x2010, 0x2027}, {0x2030, 0x205E}, {0x20A0, 0x20C0},  // dashes, quotes, ellipsis; currency
        {0x2100, 0x214F}, {0x2190, 0x21FF},                    // letter-like symbols, arrows
        {0x3001, 0x3029}, {0x3030, 0x303F},                    // CJK punctuation (no wide space, no tone marks)
        {0x3041, 0x3096}, {0x309B, 0x30FF},                    // kana (no voicing marks)
        {0x4E00, 0x9FFF}, {0xAC00, 0xD7A3}, {0xFF01, 0xFF60},  // ideographs, Hangul syllables, full-width forms
    };
    return std::ranges::any_of(ranges, [c](const Range& r) { return c >= r.first && c <= r.last; });
}

}  // namespace

HistoryRowLines::HistoryRowLines(kit::TextMeasure measure) : measure_(std::move(measure)), ellipsis_(measure_(kit::ellipsis)) {
    for (char c = 0x20; c < 0x7F; ++c) ascii_[std::size_t(c)] = measure_(std::string_view(&c, 1));
}

double HistoryRowLines::advance(char32_t c) const {
    if (c < 0x80) return c >= 0x20 && c < 0x7F ? ascii_[c] : -1;
    if (!standsAlone(c)) return -1;
    auto found = others_.find(c);
    if (found == others_.end()) {
        char bytes[4];
        std::int32_t length = 0;
        U8_APPEND_UNSAFE(bytes, length, UChar32(c));
        found = others_.emplace(c, measure_(std::string_view(bytes, std::size_t(length)))).first;
    }
    return found->second;
}

std::size_t HistoryRowLines::lines(std::string_view text, double width) const {
    // The row shows a long text's start and an ellipsis, cut between
    // characters: at the limit itself when an ASCII character follows.
    const bool cut = text.size() > HistoryPaneLayout::rowTextBytes;
    if (cut && static_cast<unsigned char>(text[HistoryPaneLayout::rowTextBytes]) >= 0x80) return laidOut(text, width);
    const std::string_view shown = cut ? text.substr(0, HistoryPaneLayout::rowTextBytes) : text;
    // Blanks at the end of a line do not count against the width: only the
    // width up to the last other character is compared.
    double sum = 0, inked = 0;
    for (std::int32_t at = 0, size = std::int32_t(shown.size()); at < size;) {
        UChar32 c = 0;
        U8_NEXT(shown.data(), at, size, c);
        const double advance = c < 0 ? -1 : this->advance(char32_t(c));
        if (advance < 0) return laidOut(text, width);
        sum += advance;
        if (c == ' ') continue;
        inked = sum;
        if (inked * (1 - kerningShare) > width) return std::size_t(HistoryPaneLayout::rowTextLines);
    }
    if (cut) inked = sum + ellipsis_;
    return inked * (1 + kerningShare) <= width ? 1 : laidOut(text, width);
}

std::size_t HistoryRowLines::laidOut(std::string_view text, double width) const {
    const auto lines = kit::tailTruncatedLines(kit::leadingText(text, HistoryPaneLayout::rowTextBytes), width,
                                               std::size_t(HistoryPaneLayout::rowTextLines), measure_);
    return std::max<std::size_t>(lines.size(), 1);  // an empty text keeps a line
}

}  // namespace velto
