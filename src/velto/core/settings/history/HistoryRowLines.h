#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "velto/core/kit/TextTruncation.h"

namespace velto {

// How many lines, one or two, a history row's transcript takes at a width,
// known without a widget: a long list places every row it has not built by
// it. A text of characters that sit side by side without joining (Latin,
// Greek, Cyrillic, common punctuation, Chinese, Japanese and Korean: nearly
// every transcript) is added up from the characters' advances, read no
// further than the width, and measured whole only when the sum comes within
// what kerning moves a line by; anything else is laid out as the row's label
// lays it out. Measuring costs what adding up a thousand texts does, so a
// caller placing many may leave it for later (measureNearWidth false).
class HistoryRowLines {
public:
    // What is known of a text's width on one line, kept by the caller per
    // text, so another width costs no more reading where it can tell.
    struct Extent {
        enum class Kind : std::uint8_t {
            unknown,
            widerThan,  // at least `width` wide
            about,      // `width` wide, kerning aside
            exactly,    // `width` wide
            single,     // one character at most: one line at any width
            laidOut,    // `lines` lines at `width`, as laid out
        };
        double width = 0;
        Kind kind = Kind::unknown;
        std::uint8_t lines = 0;
    };

    explicit HistoryRowLines(kit::TextMeasure measure);

    std::size_t lines(std::string_view text, double width) const;
    // The same, from what is known of the text, which it brings up to date. A
    // text whose advances come near the width is measured whole only when
    // `measureNearWidth`; else its advances decide, and nearWidth() holds.
    std::size_t lines(std::string_view text, double width, Extent& known, bool measureNearWidth = true) const;
    static bool nearWidth(const Extent& known, double width);

private:
    // The advance of a character that sits alone, or a negative number for one that may not.
    std::int32_t advance(char32_t character) const;
    Extent read(std::string_view text, double width) const;
    std::size_t laidOut(std::string_view text, double width) const;

    kit::TextMeasure measure_;
    std::array<std::int32_t, 128> ascii_{};  // in 1/1024 points; negative for controls and DEL
    std::int32_t narrowestAscii_ = 0;
    mutable std::unordered_map<char32_t, std::int32_t> others_;
};

}  // namespace velto
