// Links: velto_core
//
// The history pane shows what transcripts.json holds, which anyone may edit: durations of any
// size, times at the ends of what the store reads, names and texts of any bytes. Whatever the
// file holds, every text the pane derives from an entry is made without a crash or an overflow,
// the detail's pieces of a text stay within their limit, split no surrogate pair and, with the
// line ends between them, make up the text, and a row's preview is the text's start, cut
// between characters, whose lines the list works out without laying the preview out as laying it
// out would count them; and a search finds in a text what the whole comparison finds.
#include <QString>
#include <algorithm>
#include <cctype>
#include <chrono>

#include "FuzzSupport.h"
#include "platform/text/Unicode.h"
#include "velto/core/TextSearch.h"
#include "velto/core/TranscriptStore.h"
#include "velto/core/kit/SearchQuery.h"
#include "velto/core/kit/TextSpans.h"
#include "velto/core/kit/TextTruncation.h"
#include "velto/core/settings/history/HistoryPaneLayout.h"
#include "velto/core/settings/history/HistoryRowLines.h"
#include "velto/core/settings/history/HistoryTexts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::scratch();
    const auto folder = fuzzsupport::freshFolder("data/Velto");
    fuzzsupport::writeFile(folder / "transcripts.json", fuzzsupport::text(data, size));
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
    velto::TranscriptStore store({}, [now] { return now; });
    static const velto::HistoryCalendar calendar("Europe/Berlin", "en_US");

    // Cut between any two characters a small limit allows, and where the view's limit does.
    // No piece holds a line end, and each gap between two pieces is one line end or none,
    // so the view's places map back into the text and copying all of it gives the text.
    const auto checkPieces = [](const QString& text, qsizetype limit) {
        const auto isLineEnd = [](QChar c) {
            return c == u'\n' || c == u'\r' || c == QChar(0x2029) || c == QChar(0xFDD0) || c == QChar(0xFDD1);
        };
        QString joined, lines;
        for (QChar c : text)
            if (!isLineEnd(c)) lines += c;
        const auto pieces = velto::kit::textSpans(text, limit);
        FUZZ_CHECK(!pieces.empty() && pieces.front().begin == 0 && pieces.back().end == text.size() && !pieces.back().lineEnd);
        QString copied;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const auto& piece = pieces[i];
            FUZZ_CHECK(piece.begin <= piece.end && piece.end - piece.begin <= limit);
            FUZZ_CHECK(piece.end == text.size() || piece.lineEnd || !text[piece.end].isLowSurrogate() ||
                       piece.end == piece.begin || !text[piece.end - 1].isHighSurrogate());
            joined += QStringView(text).sliced(piece.begin, piece.end - piece.begin);
            const qsizetype next = i + 1 < pieces.size() ? pieces[i + 1].begin : text.size();
            const QStringView gap = QStringView(text).sliced(piece.end, next - piece.end);
            FUZZ_CHECK(piece.lineEnd ? gap == u"\r\n" || (gap.size() == 1 && isLineEnd(gap[0])) : gap.isEmpty());
            copied += QStringView(text).sliced(piece.begin, next - piece.begin);
        }
        FUZZ_CHECK(joined == lines);
        FUZZ_CHECK(copied == text);
    };

    // Advances of 3 to 9 points a byte, pairs of capitals set 0.04 closer: kerning within what the
    // row's lines allow for in prose.
    const velto::kit::TextMeasure measure = [](std::string_view text) {
        double width = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            width += (c & 0xC0) == 0x80 ? 0 : 3 + c % 7;
            if (i > 0 && std::isupper(c) && std::isupper(static_cast<unsigned char>(text[i - 1]))) width -= 0.04;
        }
        return width;
    };
    static const velto::HistoryRowLines rowLines(measure);
    const auto days = calendar.days(now);
    FUZZ_CHECK(days && days->yesterday < days->today && days->today < days->tomorrow && days->isToday(now));

    double total = 0;
    for (const auto& entry : store.entries()) {
        const QString text = QString::fromStdString(entry.text);
        checkPieces(text, 5);
        checkPieces(text, 1024);
        for (std::size_t limit : {std::size_t(7), velto::HistoryPaneLayout::rowTextBytes}) {
            const std::string preview = velto::kit::leadingText(entry.text, limit);
            FUZZ_CHECK(platform::text::isValidUtf8(preview));
            if (entry.text.size() <= limit) {
                FUZZ_CHECK(preview == entry.text);
            } else {
                const std::string_view start = std::string_view(preview).substr(0, preview.size() - velto::kit::ellipsis.size());
                FUZZ_CHECK(start.size() <= limit && preview.ends_with(velto::kit::ellipsis));
                FUZZ_CHECK(!platform::text::isValidUtf8(entry.text) || entry.text.starts_with(start));
            }
        }
        using T = velto::HistoryTexts;
        const auto words = T::wordCount(entry.text);
        std::int64_t counted = 0;  // one character at a time
        for (std::size_t i = 0; i < entry.text.size(); ++i) counted += entry.text[i] != ' ' && (i == 0 || entry.text[i - 1] == ' ');
        FUZZ_CHECK(words == counted);
        FUZZ_CHECK(T::wpm(entry.text, entry.duration) >= 0 || entry.duration < 0);
        FUZZ_CHECK(!T::durationLabel(entry.duration).empty());
        FUZZ_CHECK(!T::formatDuration(entry.duration).empty());
        FUZZ_CHECK(!T::appInitial(entry.appName).empty());
        FUZZ_CHECK(!calendar.relativeTime(now, entry.timestamp).empty());
        calendar.mediumDateShortTime(entry.timestamp);
        FUZZ_CHECK(!(days->isToday(entry.timestamp) && days->isYesterday(entry.timestamp)));
        // The search finds what the whole comparison finds: a stretch of the text itself, in
        // either case, and a few fixed ones.
        const std::size_t mid = entry.text.size() / 2;
        const std::string piece = entry.text.substr(mid, std::min<std::size_t>(5, entry.text.size() - mid));
        for (const std::string& search :
             {piece, platform::text::uppercased(piece), std::string("tab"), std::string("e\xCC\x81"), std::string("\xE2\x84\xAA")}) {
            const bool whole = velto::containsCanonically(platform::text::lowercased(entry.text), platform::text::lowercased(search));
            FUZZ_CHECK(velto::kit::SearchQuery(search).foundIn(entry.text) == whole);
        }
        velto::HistoryRowLines::Extent known;  // kept from one width to the next
        for (double width : {333.0, 40.0, 2.0, 333.0, 39.0, 700.0}) {
            const auto laidOut = velto::kit::tailTruncatedLines(velto::kit::leadingText(entry.text, velto::HistoryPaneLayout::rowTextBytes),
                                                                width, std::size_t(velto::HistoryPaneLayout::rowTextLines), measure);
            FUZZ_CHECK(rowLines.lines(entry.text, width, known) == std::max<std::size_t>(laidOut.size(), 1));
        }
        total += entry.duration;
    }
    FUZZ_CHECK(!velto::HistoryTexts::formatDuration(total).empty());
    return 0;
}
