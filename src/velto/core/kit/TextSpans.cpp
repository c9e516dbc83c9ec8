#include "velto/core/kit/TextSpans.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace velto::kit {

namespace {

// What a text document reads as the end of a block.
bool isLineEnd(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1;
}

bool isSentenceEnd(QStringView text, qsizetype at) {
    auto terminal = [](char16_t u) { return u == u'.' || u == u'?' || u == u'!' || u == 0x2026; };
    auto closing = [](char16_t u) { return u == u'"' || u == u'\'' || u == u')' || u == 0x201D || u == 0x2019; };
    const char16_t u = text[at].unicode();
    return terminal(u) || (closing(u) && at > 0 && terminal(text[at - 1].unicode()));
}

// Where a paragraph that runs past start + limit is cut. The search stays in
// the second half of the limit, so every cut but the one before an
// overlong character moves on by half a limit at least.
qsizetype cutPoint(QStringView text, qsizetype start, qsizetype limit) {
    const qsizetype last = start + limit;
    const qsizetype half = start + limit / 2;
    qsizetype blank = -1;
    for (qsizetype i = last - 1; i > half; --i) {
        if (!text[i].isSpace()) continue;
        if (isSentenceEnd(text, i - 1)) return i + 1;
        if (blank < 0) blank = i + 1;
    }
    if (blank > 0) return blank;
    // Only the character at the cut matters after it: the window ends there.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text.data() + start, std::min(limit + 1, text.size() - start));
    characters.setPosition(limit);
    if (characters.isAtBoundary()) return last;
    if (const qsizetype previous = characters.toPreviousBoundary(); previous > 0) return start + previous;
    // One character longer than the limit: between two of its code points.
    return text[last - 1].isHighSurrogate() && text[last].isLowSurrogate() ? last - 1 : last;
}

}  // namespace

std::vector<TextSpan> textSpans(QStringView text, qsizetype limit) {
    limit = std::max<qsizetype>(limit, 2);  // room for a surrogate pair
    const qsizetype size = text.size();
    std::vector<TextSpan> pieces;
    qsizetype start = 0;
    while (true) {
        const qsizetype stop = std::min(size, start + limit);
        qsizetype end = start;
        while (end < stop && !isLineEnd(text[end])) ++end;
        if (end < size && isLineEnd(text[end])) {
            pieces.push_back({start, end, true});
            start = end + (text[end] == u'\r' && end + 1 < size && text[end + 1] == u'\n' ? 2 : 1);
            continue;
        }
        if (end == size) {
            pieces.push_back({start, size, false});
            return pieces;
        }
        const qsizetype cut = cutPoint(text, start, limit);
        pieces.push_back({start, cut, false});
        start = cut;
    }
}

}  // namespace velto::kit
