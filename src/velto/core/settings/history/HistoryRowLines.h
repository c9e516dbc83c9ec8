#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <unordered_map>

#include "velto/core/kit/TextTruncation.h"

namespace velto {

// How many lines, one or two, a history row's transcript takes at a width,
// as the row's label lays it out, known without a widget: a long list places
// every row it has not built by it. A text of characters that sit side by
// side without joining (Latin, Greek, Cyrillic, common punctuation, Chinese,
// Japanese and Korean: nearly every transcript) is added up from the
// characters' advances and read no further than the width; a text that comes
// near the width, or holds anything else, is laid out.
class HistoryRowLines {
public:
    explicit HistoryRowLines(kit::TextMeasure measure);

    std::size_t lines(std::string_view text, double width) const;

private:
    // The advance of a character that sits alone, or a negative number for one that may not.
    double advance(char32_t character) const;
    std::size_t laidOut(std::string_view text, double width) const;

    kit::TextMeasure measure_;
    double ellipsis_;
    std::array<double, 128> ascii_{};
    mutable std::unordered_map<char32_t, double> others_;
};

}  // namespace velto
