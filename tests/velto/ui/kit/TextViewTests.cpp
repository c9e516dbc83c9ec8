#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "velto/core/kit/TextSpans.h"
#include "velto/core/kit/VeltoStyle.h"
#include "velto/ui/kit/TextView.h"

using velto::kit::TextSpan;
using velto::kit::textSpans;
using velto::kit::TextView;

namespace {

// The pieces' texts; a line end after a piece shows as "|".
std::vector<QString> piecesOf(const QString& text, qsizetype limit) {
    std::vector<QString> shown;
    for (const TextSpan& piece : textSpans(text, limit))
        shown.push_back(text.sliced(piece.begin, piece.end - piece.begin) + (piece.lineEnd ? "|" : ""));
    return shown;
}

// Words of a dictation, no line end, `size` UTF-16 units.
QString dictation(qsizetype size) {
    const QString words[] = {"so", "the", "quarterly", "numbers", "look", "better.", "Send", "them", "before", "Friday?"};
    QString text;
    for (int i = 0; text.size() < size; ++i) text += words[(i * 7 + i / 3) % 10] + ' ';
    text.truncate(size);
    return text;
}

}  // namespace

TEST(TextSpans, CutAtLineEndsThenSentencesThenBlanksThenBetweenCharacters) {
    const QString accented = QString("e\u0301").repeated(6);       // one character of two code units, six times
    const QString faces = QString("\U0001F600").repeated(3);       // surrogate pairs
    const QString overlong = "a" + QString(u'\u0301').repeated(6);  // one character of seven code units
    struct Case {
        const char* name;
        QString text;
        qsizetype limit;
        std::vector<QString> pieces;
    } cases[] = {
        {"short", "one two", 20, {"one two"}},
        {"every kind of line end", QString("a\nb\r\nc\rd") + QChar(0x2029) + "e", 20, {"a|", "b|", "c|", "d|", "e"}},
        {"a final line end leaves an empty line", "a\n", 20, {"a|", ""}},
        {"after a sentence in the second half", "One two three. Four five six.", 20, {"One two three. ", "Four five six."}},
        {"a sentence in the first half is too early", "Yes. one two three four five", 20, {"Yes. one two three ", "four five"}},
        {"after the last blank", "aaaa bbbb cccc dddd", 12, {"aaaa bbbb ", "cccc dddd"}},
        {"no blank: between characters", "abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"never inside a character", accented, 5, {accented.first(4), accented.sliced(4, 4), accented.sliced(8)}},
        {"never inside a surrogate pair", faces, 3, {faces.first(2), faces.sliced(2, 2), faces.sliced(4)}},
        {"a character longer than the limit, between code points", overlong, 4, {overlong.first(4), overlong.sliced(4)}},
        {"empty", "", 20, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(piecesOf(c.text, c.limit), c.pieces);
    }
}

TEST(TextSpans, ALongDictationJoinsBackAndEveryCutMovesOnByHalfALimitAtLeast) {
    for (const QString& text : {dictation(300'000), QString("x").repeated(100'000)}) {
        const auto pieces = textSpans(text, 4096);
        QString joined;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const qsizetype length = pieces[i].end - pieces[i].begin;
            EXPECT_LE(length, 4096);
            if (i + 1 < pieces.size()) {
                EXPECT_GE(length, 2048) << "piece " << i;
            }
            joined += text.sliced(pieces[i].begin, length);
        }
        EXPECT_EQ(joined, text);
    }
}

TEST(TextView, MeasuresNoFurtherThanItsLimitAndCopiesTheTextAsItWas) {
    TextView view({.size = 13.5}, velto::VeltoStyle::fg0);
    const QString text = dictation(200'000) + "\r\nlast line";
    view.setText(text.toStdString());
    EXPECT_GT(view.document()->blockCount(), 48) << "held in pieces";
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
        ASSERT_LE(block.length() - 1, TextView::pieceLimit);
    EXPECT_EQ(view.text(), dictation(200'000) + "\nlast line");

    view.setHeightLimit(300);
    view.resize(320, view.heightForWidth(320));
    EXPECT_EQ(view.height(), 300);
    EXPECT_TRUE(view.scrolls());

    // A selection across the cut between two pieces copies the words as they run.
    const int cut = view.document()->begin().next().position();  // just after the view's own line feed
    QTextCursor cursor(view.document());
    cursor.setPosition(cut - 11);
    cursor.setPosition(cut + 10, QTextCursor::KeepAnchor);
    view.setTextCursor(cursor);
    view.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), text.sliced(textSpans(text, TextView::pieceLimit)[1].begin - 10, 20));
    view.selectAll();
    view.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), view.text());

    view.setText("A short transcript.");
    EXPECT_LT(view.heightForWidth(320), 300) << "a short text asks for its own height";
    view.resize(320, view.heightForWidth(320));
    EXPECT_FALSE(view.scrolls());
}
