#pragma once

#include <QStringView>
#include <vector>

namespace velto::kit {

// One paragraph of a text as a text view shows it: [begin, end) in UTF-16
// units. `lineEnd` says that a line end of the text follows it, from `end`
// to the next piece's `begin` (two units for CR LF); a piece without one
// runs on into the next, which begins at its end.
struct TextSpan {
    qsizetype begin = 0;
    qsizetype end = 0;
    bool lineEnd = false;
    bool operator==(const TextSpan&) const = default;
};

// The text cut into pieces no longer than `limit` UTF-16 units, so that no
// layout of one piece costs more than the limit allows however long the
// text: line ends (LF, CR, CR LF, U+2029 and the two frame marks a text
// document reads as line ends) end a piece and are left out; a longer
// paragraph is cut after its last sentence end in the second half of the
// limit, else after its last blank, else between two characters, else (one
// character longer than the limit) between two code points. The pieces and
// the line ends between them make up the whole text. Linear in the text's
// length.
std::vector<TextSpan> textSpans(QStringView text, qsizetype limit);

}  // namespace velto::kit
