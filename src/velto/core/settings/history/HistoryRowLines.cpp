#include "velto/core/settings/history/HistoryRowLines.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "velto/core/settings/history/HistoryPaneLayout.h"

namespace velto {

namespace {

using Kind = HistoryRowLines::Extent::Kind;

constexpr auto two = std::size_t(HistoryPaneLayout::rowTextLines);

// Kerning moves a line of prose by less than this share of its advances added
// up (by 3.7% at most in a trial of 3,000 lines of English with capitals such
// as "AV", "To" and "Yv"); a line of "AVAVAV" moves further.
constexpr double kerningShare = 0.04;

// Advances are added in whole 1/1024 of a point, rounded down: a character
// costs an integer addition, and a sum is never more than the advances'.
constexpr double unit = 1024;

std::int32_t inUnits(double advance) {
    return std::int32_t(std::floor(advance * unit));
}

// Whether every byte is printable ASCII (0x20 to 0x7E), eight at a time.
bool printableAscii(std::string_view text) {
    constexpr std::uint64_t ones = 0x0101010101010101, high = 0x8080808080808080;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t x;
        std::memcpy(&x, text.data() + i, 8);
        const std::uint64_t below = (x - ones * 0x20) & ~x & high;  // a byte under 0x20
        const std::uint64_t del = ((x ^ (ones * 0x7F)) - ones) & ~(x ^ (ones * 0x7F)) & high;
        if ((x & high) | below | del) return false;
    }
    return std::all_of(text.begin() + std::ptrdiff_t(i), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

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

HistoryRowLines::HistoryRowLines(kit::TextMeasure measure) : measure_(std::move(measure)) {
    ascii_.fill(-1);
    for (char c = 0x20; c < 0x7F; ++c) ascii_[std::size_t(c)] = inUnits(measure_(std::string_view(&c, 1)));
    narrowestAscii_ = *std::min_element(ascii_.begin() + 0x20, ascii_.begin() + 0x7F);
}

std::int32_t HistoryRowLines::advance(char32_t c) const {
    if (!standsAlone(c)) return -1;
    auto found = others_.find(c);
    if (found == others_.end()) {
        char bytes[4];
        std::int32_t length = 0;
        U8_APPEND_UNSAFE(bytes, length, UChar32(c));
        found = others_.emplace(c, inUnits(measure_(std::string_view(bytes, std::size_t(length))))).first;
    }
    return found->second;
}

std::size_t HistoryRowLines::lines(std::string_view text, double width) const {
    Extent known;
    return lines(text, width, known);
}

bool HistoryRowLines::nearWidth(const Extent& known, double width) {
    return known.kind == Kind::about && known.width * (1 - kerningShare) <= width && known.width * (1 + kerningShare) > width;
}

std::size_t HistoryRowLines::lines(std::string_view text, double width, Extent& known, bool measureNearWidth) const {
    for (;;) {
        switch (known.kind) {
            case Kind::unknown:
                break;
            case Kind::widerThan:
                if (known.width > width) return two;
                break;  // read further
            case Kind::about:
                if (!measureNearWidth || !nearWidth(known, width)) return known.width <= width ? 1 : two;
                // Near enough for kerning to tell: the visible text measured as the label measures it.
                known = {measure_(text.substr(0, text.find_last_not_of(' ') + 1)), Kind::exactly};
                continue;
            case Kind::exactly:
                return known.width <= width ? 1 : two;
            case Kind::single:
                return 1;
            case Kind::laidOut:
                if (known.width == width) return known.lines;
                break;
        }
        known = read(text, width);
        if (known.kind == Kind::laidOut) return known.lines;
    }
}

HistoryRowLines::Extent HistoryRowLines::read(std::string_view text, double width) const {
    // A text longer than a row lays out is shown cut, with an ellipsis: only
    // one far wider than the width is read here. Blanks at the end of a line
    // do not count against the width: the sum is taken up to the last other
    // character. A single character wider than the width still takes a line.
    const bool cut = text.size() > HistoryPaneLayout::rowTextBytes;
    const auto size = std::int32_t(std::min(text.size(), HistoryPaneLayout::rowTextBytes));
    const auto laidOut = [&] { return Extent{width, Kind::laidOut, std::uint8_t(this->laidOut(text, width))}; };
    // Past this the text is sure to be wider than the width, kerning and all: read no further.
    const auto enough = std::int64_t(std::ceil(width / (1 - kerningShare) * unit));
    // A line of printable ASCII, most transcripts, gets there by so many characters however
    // narrow: checked eight at a time, the text is not added up.
    if (narrowestAscii_ > 0) {
        auto characters = std::size_t(enough / narrowestAscii_) + 1;
        while (characters < std::size_t(size) && text[characters - 1] == ' ') ++characters;  // up to one that inks
        if (characters >= 2 && characters <= std::size_t(size) && text[characters - 1] != ' ' && printableAscii(text.substr(0, characters)))
            return {double(std::int64_t(characters) * narrowestAscii_) / unit * (1 - kerningShare), Kind::widerThan};
    }
    std::int64_t sum = 0, inked = 0;
    std::size_t characters = 0;
    for (std::int32_t at = 0; at < size;) {
        const auto byte = static_cast<unsigned char>(text[std::size_t(at)]);
        std::int32_t advance = 0;
        if (byte < 0x80) {
            advance = ascii_[byte];
            ++at;
        } else {
            UChar32 c = 0;
            U8_NEXT(text.data(), at, size, c);
            advance = c < 0 ? -1 : this->advance(char32_t(c));
        }
        if (advance < 0) return laidOut();
        sum += advance;
        if (byte == ' ') continue;
        inked = sum;
        if (++characters > 1 && inked > enough) return {double(inked) / unit * (1 - kerningShare), Kind::widerThan};
    }
    if (cut) return laidOut();
    if (characters <= 1) return {0, Kind::single};
    return {double(inked) / unit, Kind::about};
}

std::size_t HistoryRowLines::laidOut(std::string_view text, double width) const {
    const auto lines = kit::tailTruncatedLines(kit::leadingText(text, HistoryPaneLayout::rowTextBytes), width,
                                               std::size_t(HistoryPaneLayout::rowTextLines), measure_);
    return std::max<std::size_t>(lines.size(), 1);  // an empty text keeps a line
}

}  // namespace velto
