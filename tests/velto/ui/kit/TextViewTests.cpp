#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTest>

#include "velto/core/kit/TextSpans.h"
#include "velto/core/kit/VeltoStyle.h"
#include "velto/ui/kit/TextView.h"

using velto::kit::TextSpan;
using velto::kit::textSpans;
using velto::kit::TextView;
using namespace Qt::StringLiterals;

namespace {

// The pieces' texts, each with the line end that follows it.
std::vector<QString> piecesOf(const QString& text, qsizetype limit) {
    const auto pieces = textSpans(text, limit);
    std::vector<QString> shown;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const qsizetype next = i + 1 < pieces.size() ? pieces[i + 1].begin : text.size();
        EXPECT_EQ(pieces[i].lineEnd, next > pieces[i].end) << "piece " << i;
        shown.push_back(text.sliced(pieces[i].begin, next - pieces[i].begin));
    }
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

// Counts the selections it hands out as data: a drag takes one as it starts.
class CountingTextView : public TextView {
public:
    using TextView::TextView;
    mutable int taken = 0;

protected:
    QMimeData* createMimeDataFromSelection() const override {
        ++taken;
        return TextView::createMimeDataFromSelection();
    }
};

void mouse(TextView& view, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {}) {
    // A move reports the button held, a press and a release the one that changed.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, view.viewport()->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held, modifiers);
    QApplication::sendEvent(view.viewport(), &event);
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
        {"every kind of line end", u"a\nb\r\nc\rd\u2029e\uFDD0f\uFDD1g"_s, 20,
         {"a\n", "b\r\n", "c\r", u"d\u2029"_s, u"e\uFDD0"_s, u"f\uFDD1"_s, "g"}},
        {"CR then CR LF, LF then CR", "a\r\r\nb\n\rc", 20, {"a\r", "\r\n", "b\n", "\r", "c"}},
        {"a line separator stays in its line", u"a\u2028b"_s, 20, {u"a\u2028b"_s}},
        {"a final line end leaves an empty line", "a\r\n", 20, {"a\r\n", ""}},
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
    EXPECT_EQ(view.text(), text);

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
    EXPECT_EQ(QApplication::clipboard()->text(), text);

    view.setText("A short transcript.");
    EXPECT_LT(view.heightForWidth(320), 300) << "a short text asks for its own height";
    view.resize(320, view.heightForWidth(320));
    EXPECT_FALSE(view.scrolls());
}

TEST(TextView, ACopiedSelectionHoldsTheStoredCharactersBetweenItsEndsWhateverTheLineEnds) {
    TextView view({.size = 13.5}, velto::VeltoStyle::fg0);
    // As bytes, so that a failure shows the line ends.
    const auto clipboard = [] { return QApplication::clipboard()->text().toStdString(); };
    const auto copied = [&view, &clipboard](int from, int to) {
        QTextCursor cursor(view.document());
        cursor.setPosition(from);
        cursor.setPosition(to < 0 ? view.document()->characterCount() - 1 : to, QTextCursor::KeepAnchor);
        view.setTextCursor(cursor);
        view.copy();
        return clipboard();
    };
    // Places in the view: a line end, however long, is one place wide.
    struct Case {
        const char* name;
        QString text;
        int from, to;  // -1: the end
        QString copied;
    } cases[] = {
        {"CR LF lines, all", "first\r\nsecond\r\n", 0, -1, "first\r\nsecond\r\n"},
        {"up to a line's end stops before its CR LF", "ab\r\ncd", 0, 2, "ab"},
        {"from the next line's start begins after it", "ab\r\ncd", 3, 5, "cd"},
        {"from a line's end to the next line's start is the CR LF whole", "ab\r\ncd", 2, 3, "\r\n"},
        {"across a CR LF", "ab\r\ncd", 1, 4, "b\r\nc"},
        {"across a lone CR", "ab\rcd", 1, 4, "b\rc"},
        {"across a paragraph separator", u"ab\u2029cd"_s, 1, 4, u"b\u2029c"_s},
        {"across a line separator", u"ab\u2028cd"_s, 1, 4, u"b\u2028c"_s},
        {"across a frame mark", u"ab\uFDD0cd\uFDD1"_s, 1, -1, u"b\uFDD0cd\uFDD1"_s},
        {"CR then CR LF: the second line end alone", "a\r\r\nb", 2, 3, "\r\n"},
        {"LF then CR, empty lines between", "a\n\rb\r\n\r\n", 1, -1, "\n\rb\r\n\r\n"},
        {"tabs and blanks as they are", "a\t b  \r\n", 0, -1, "a\t b  \r\n"},
        {"other characters as they are", u"a\0\v\f\u0085\uFFFC\u00A0b\r\n"_s, 2, 9, u"\v\f\u0085\uFFFC\u00A0b\r\n"_s},
        {"across a cut then a CR LF", QString(1025, u'x') + "\r\nb", 1023, 1028, "xx\r\nb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.setText(c.text.toStdString());
        EXPECT_EQ(view.text(), c.text);
        EXPECT_EQ(copied(c.from, c.to), c.copied.toStdString());
        EXPECT_EQ(copied(c.to < 0 ? view.document()->characterCount() - 1 : c.to, c.from), c.copied.toStdString()) << "selected backwards";
        view.selectAll();
        view.copy();
        EXPECT_EQ(clipboard(), c.text.toStdString());
    }

    // The keys a user presses: a step over a line end takes all of it.
    view.setText("one\r\ntwo\rthree");
    QTextCursor cursor(view.document());
    cursor.setPosition(3);
    view.setTextCursor(cursor);
    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard(), "\r\n");
    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard(), "\r\ntwo\r");
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard(), "one\r\ntwo\rthree");
}

// Lines of seven characters ending in CR LF, each a line of the view: a place
// in the view lies at a known place in the text.
struct LinedView : ::testing::Test {
    static QString lines() {
        QString text;
        for (int i = 0; i < 60; ++i) text += u"line %1\r\n"_s.arg(i, 2, 10, QChar(u'0'));
        return text;
    }
    static qsizetype stored(int position) { return position / 8 * 9 + position % 8; }
    // The stored characters between two places in the view, as bytes.
    std::string between(int from, int to) const {
        const qsizetype begin = stored(std::min(from, to)), end = stored(std::max(from, to));
        return text.sliced(begin, end - begin).toStdString();
    }
    void SetUp() override {
        view.setText(text.toStdString());
        // A last line only partly in view, where a cursor made visible would scroll.
        view.resize(320, view.lineHeight(6.5));
        view.show();
        view.verticalScrollBar()->setValue(0);
        view.selectAll();
        view.taken = 0;
    }
    const QString text = lines();
    CountingTextView view{{.size = 13.5}, velto::VeltoStyle::fg0};
};

TEST_F(LinedView, APressOnTheSelectionStartsANewSelectionThereAndNeverADrag) {
    // On the last line, partly shown, then on past the drag distance.
    const QPoint press(20, view.viewport()->height() - 2);
    const int from = view.cursorForPosition(press).position();
    ASSERT_GT(from, 0);
    mouse(view, QEvent::MouseButtonPress, press);
    const QPoint over = press - QPoint(0, 3 * view.lineHeight(1) / 2) + QPoint(2 * QApplication::startDragDistance(), 0);
    mouse(view, QEvent::MouseMove, over);
    EXPECT_EQ(view.taken, 0) << "a drag took the selection";
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    EXPECT_EQ(view.textCursor().anchor(), from);
    EXPECT_EQ(view.textCursor().position(), view.cursorForPosition(over).position());

    // Past the bottom edge the view scrolls on and the selection follows it.
    const QPoint below = press + QPoint(0, 40);
    QCursor::setPos(view.viewport()->mapToGlobal(below));
    mouse(view, QEvent::MouseMove, below);
    EXPECT_TRUE(QTest::qWaitFor([this] { return view.verticalScrollBar()->value() > 1; }, 2000));
    EXPECT_EQ(view.taken, 0) << "a drag took the selection";
    mouse(view, QEvent::MouseButtonRelease, below);
    const QTextCursor selected = view.textCursor();
    EXPECT_EQ(selected.anchor(), from);
    EXPECT_GT(selected.position(), from + 8);
    view.copy();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), between(selected.anchor(), selected.position()));
}

TEST_F(LinedView, OtherPressesOnTheSelectionKeepWhatTheyDid) {
    const QPoint at(20, view.lineHeight(1.5));
    const int there = view.cursorForPosition(at).position();
    const int all = view.document()->characterCount() - 1;
    struct Case {
        const char* name;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        int anchor, position;
    } cases[] = {
        {"a right press keeps it for the menu's Copy", Qt::RightButton, {}, 0, all},
        {"a press with Shift moves its end", Qt::LeftButton, Qt::ShiftModifier, 0, there},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.selectAll();
        view.verticalScrollBar()->setValue(0);
        mouse(view, QEvent::MouseButtonPress, at, c.button, c.modifiers);
        mouse(view, QEvent::MouseButtonRelease, at, c.button, c.modifiers);
        EXPECT_EQ(view.textCursor().anchor(), c.anchor);
        EXPECT_EQ(view.textCursor().position(), c.position);
    }
}
