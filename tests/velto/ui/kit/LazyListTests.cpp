#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <optional>

#include "support/qt/TabWalk.h"
#include "support/qt/UiHarness.h"
#include "velto/ui/kit/LazyList.h"

using velto::kit::LazyList;

namespace {

struct Entry {
    platform::sys::Uuid id = platform::sys::Uuid::random();
    std::string text;
    int height = 30;
    int kind = 0;
};

// A row: one field showing the entry's text, as tall as the entry says.
class Row : public QWidget {
public:
    explicit Row(QWidget* parent) : QWidget(parent), field(new QLineEdit(this)) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(field);
    }
    void show(const Entry& entry) {
        if (field->text() != QString::fromStdString(entry.text)) field->setText(QString::fromStdString(entry.text));
        if (height_ != entry.height) {
            height_ = entry.height;
            updateGeometry();
        }
    }
    QSize sizeHint() const override { return {100, height_}; }
    QLineEdit* field;

private:
    int height_ = 0;
};

struct Source : LazyList::Source {
    std::vector<Entry> entries;
    std::optional<platform::sys::Uuid> kept;
    int made = 0;
    int shown = 0;

    std::size_t rowCount() const override { return entries.size(); }
    LazyList::RowId rowId(std::size_t position) const override { return entries[position].id; }
    int rowHeight(std::size_t position, int) const override { return entries[position].height; }
    QWidget* makeRow(QWidget* parent) override {
        ++made;
        return new Row(parent);
    }
    void showRow(QWidget& row, std::size_t position) override {
        ++shown;
        static_cast<Row&>(row).show(entries[position]);
    }
    bool keepsRow(const LazyList::RowId& id) const override { return kept == id; }
};

// A list filling a shown window 300 wide and 310 high, `separator` apart its rows.
LazyList* shownList(Source& source, QWidget& window, int separator = 0) {
    auto* list = new LazyList(source, &window);
    list->setSeparator(separator);
    window.resize(300, 310);
    list->resize(300, 310);
    list->reload();
    window.show();
    return list;
}

struct ListFixture {
    Source source;
    QWidget window;
    LazyList* list;

    explicit ListFixture(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) source.entries.push_back({.text = "entry " + std::to_string(i)});
        list = shownList(source, window, 1);
        QCoreApplication::sendPostedEvents();
    }

    Row* row(std::size_t position) { return static_cast<Row*>(list->rowWidget(position)); }
    std::string text(std::size_t position) { return row(position) ? row(position)->field->text().toStdString() : "(not built)"; }
    // Whether the row lies wholly in the view.
    bool inView(std::size_t position) {
        return row(position) && list->viewport()->rect().contains(row(position)->geometry()) && row(position)->isVisible();
    }
    void scrollTo(int y) { list->verticalScrollBar()->setValue(y); }
};

// A row 30 high of controls taking the focus by Tab, each by its name: a
// field for "field", else a button.
QWidget* rowOfControls(QWidget* parent, std::initializer_list<const char*> names) {
    auto* row = new QWidget(parent);
    row->setFixedHeight(30);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const char* name : names) {
        QWidget* control = name == std::string("field") ? static_cast<QWidget*>(new QLineEdit(row)) : new QPushButton(row);
        control->setObjectName(name);
        control->setFocusPolicy(Qt::TabFocus);
        layout->addWidget(control);
    }
    return row;
}

}  // namespace

TEST(LazyList, BuildsRowsForTheViewOnlyAndScrollsToTheLastEntry) {
    ListFixture f(10000);
    EXPECT_EQ(f.list->verticalScrollBar()->maximum(), 10000 * 31 - 1 - 310);
    EXPECT_EQ(f.text(0), "entry 0");
    EXPECT_TRUE(f.inView(9));
    const std::size_t bound = 10 + 1 + 2 * 2;  // in view, one cut, two spare on either side
    EXPECT_LE(f.list->builtRows().size(), bound);

    for (int y = 0; y < 10000 * 31; y += 97) {
        f.scrollTo(y);
        ASSERT_LE(f.list->builtRows().size(), bound) << "at " << y;
    }
    EXPECT_LE(f.source.made, int(bound)) << "rows are reused, never made again";

    f.scrollTo(0);
    QTest::keyClick(f.list, Qt::Key_End);
    EXPECT_EQ(f.text(9999), "entry 9999");
    EXPECT_TRUE(f.inView(9999));
    EXPECT_EQ(f.list->visibleRows().last, 10000u);
    QTest::keyClick(f.list, Qt::Key_Home);
    EXPECT_TRUE(f.inView(0));
    QTest::keyClick(f.list, Qt::Key_PageDown);
    EXPECT_EQ(f.list->verticalScrollBar()->value(), 310);
    EXPECT_EQ(f.list->visibleRows().first, 10u);
    QTest::keyClick(f.list, Qt::Key_Down);
    EXPECT_EQ(f.list->verticalScrollBar()->value(), 330);
}

TEST(LazyList, AFocusedFieldKeepsItsEntryAndCaretThroughChangesAndScrolling) {
    ListFixture f(1000);
    Row* typed = f.row(3);
    typed->field->setFocus();
    typed->field->setCursorPosition(2);

    // Entries inserted above and a filter that moves the entry: the widget follows the id.
    const Entry moved = f.source.entries[3];
    f.source.entries.insert(f.source.entries.begin(), {{.text = "new a"}, {.text = "new b"}});
    f.list->reload();
    EXPECT_EQ(f.row(5), typed);
    EXPECT_EQ(f.text(5), "entry 3");
    std::erase_if(f.source.entries, [&](const Entry& e) { return e.id != moved.id && e.text.ends_with('7'); });
    f.list->reload();
    EXPECT_EQ(f.row(5), typed);
    EXPECT_EQ(typed->field->cursorPosition(), 2);
    EXPECT_EQ(f.window.focusWidget(), typed->field);

    // Scrolled far away and back, the row stays built with its caret.
    f.scrollTo(20000);
    EXPECT_EQ(f.row(5), typed);
    EXPECT_FALSE(f.inView(5));
    for (std::size_t position = 600; position < 610; ++position) EXPECT_NE(f.row(position), typed);
    f.scrollTo(0);
    EXPECT_EQ(f.row(5), typed);
    EXPECT_TRUE(f.inView(5));
    EXPECT_EQ(typed->field->cursorPosition(), 2);
    EXPECT_EQ(f.window.focusWidget(), typed->field);

    // Filtered out, the row goes and the focus goes to the list, not to another entry's field.
    std::erase_if(f.source.entries, [&](const Entry& e) { return e.id == moved.id; });
    f.list->reload();
    EXPECT_EQ(f.window.focusWidget(), f.list);
    EXPECT_EQ(f.text(5), f.source.entries[5].text);
}

// A pane that sees the same number of entries may only show them again: the
// list still never hands a built row another entry.
TEST(LazyList, EntriesSwappedOrReplacedInPlaceKeepEachWidgetWithItsEntry) {
    ListFixture f(50);
    Row* typed = f.row(3);
    typed->field->setFocus();
    typed->field->setCursorPosition(2);
    f.source.kept = f.source.entries[6].id;  // an open editor
    Row* open = f.row(6);

    std::swap(f.source.entries[3], f.source.entries[4]);
    std::swap(f.source.entries[6], f.source.entries[7]);
    f.list->redisplayRows();
    EXPECT_EQ(f.row(4), typed);
    EXPECT_EQ(f.text(4), "entry 3");
    EXPECT_EQ(f.text(3), "entry 4");
    EXPECT_EQ(f.row(7), open);
    EXPECT_EQ(typed->field->cursorPosition(), 2);
    EXPECT_EQ(f.window.focusWidget(), typed->field);

    std::swap(f.source.entries[3], f.source.entries[4]);
    f.list->reloadRow(3);
    EXPECT_EQ(f.row(3), typed);
    EXPECT_EQ(f.text(4), "entry 4");

    // Replaced, the entry's row goes with the focus; none shows the entry gone.
    f.source.entries[3] = {.text = "replaced"};
    f.list->redisplayRows();
    EXPECT_EQ(f.window.focusWidget(), f.list);
    EXPECT_EQ(f.text(3), "replaced");
    for (QWidget* row : f.list->builtRows()) EXPECT_NE(static_cast<Row*>(row)->field->text(), "entry 3");

    f.source.entries.pop_back();
    f.list->redisplayRows();
    EXPECT_EQ(f.list->rowCount(), 49u);
}

TEST(LazyList, ARowOfItsOwnHeightMovesTheOthersAndAKeptRowSurvivesScrolling) {
    ListFixture f(200);
    const auto id = f.source.entries[2].id;
    f.source.kept = id;
    f.source.entries[2].height = 100;  // an editor opens
    f.list->reloadRow(2);
    EXPECT_EQ(f.row(3)->y(), 31 + 31 + 101);
    EXPECT_EQ(f.row(2)->height(), 100);
    EXPECT_EQ(f.list->verticalScrollBar()->maximum(), 200 * 31 - 1 + 70 - 310);

    f.row(2)->field->setText("draft");  // typed, not stored
    QTest::keyClick(f.list, Qt::Key_End);
    EXPECT_EQ(f.text(2), "draft");
    EXPECT_TRUE(f.inView(199));
    QTest::keyClick(f.list, Qt::Key_Home);
    EXPECT_EQ(f.text(2), "draft");

    // Closed, it is an ordinary row again: scrolled away, it goes.
    f.source.kept.reset();
    f.source.entries[2].height = 30;
    f.list->reloadRow(2);
    f.scrollTo(3000);
    EXPECT_EQ(f.list->rowWidget(2), nullptr);
}

TEST(LazyList, TabWalksTheEntriesInListOrder) {
    ListFixture f(100);
    f.scrollTo(31 * 40);  // rows made for the top are reused further down, out of their making order
    f.row(45)->field->setFocus();
    for (std::size_t position = 46; position < 60; ++position) {
        QTest::keyClick(f.window.focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(f.window.focusWidget(), f.row(position) ? f.row(position)->field : nullptr) << position;
        EXPECT_TRUE(f.inView(position));
    }
    QTest::keyClick(f.window.focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(f.window.focusWidget(), f.row(58)->field);
}

// The list is a stop for the keyboard only, and rings its view while it
// holds the focus itself; a window coming back to it leaves it there, never
// in a field the user did not choose.
TEST(LazyList, AClickLeavesTheFocusWhereItWasAndTheListsOwnFocusShows) {
    ListFixture f(10);
    QApplication::setActiveWindow(&f.window);
    f.list->setContentMargins({20, 0, 0, 0});
    f.row(3)->field->setFocus();
    QTest::mouseClick(f.list->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(f.window.focusWidget(), f.row(3)->field);

    f.list->setFocus();
    EXPECT_TRUE(testsupport::drawsItsFocus(*f.list));
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(&f.window);
    EXPECT_EQ(QApplication::focusWidget(), f.list);
    EXPECT_TRUE(testsupport::drawsItsFocus(*f.list));
}

// Past its first or last entry Tab leaves the list, though rows made for
// the top now show the end and stand before others in the window's chain.
TEST(LazyList, TabLeavesTheRowsForTheWidgetsAroundTheList) {
    ListFixture f(100);
    auto* after = new QLineEdit(&f.window);
    after->show();
    QTest::keyClick(f.list, Qt::Key_End);
    f.row(99)->field->setFocus();
    QTest::keyClick(f.window.focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(f.window.focusWidget(), after);

    QTest::keyClick(f.list, Qt::Key_Home);
    f.row(0)->field->setFocus();
    QTest::keyClick(f.window.focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(f.window.focusWidget(), after) << "nothing stands before the list: the chain wraps round";

    // The list holding the focus, with nothing to stop at in view: past the
    // row kept out of view too.
    f.source.kept = f.source.entries[0].id;
    f.scrollTo(31 * 50);
    for (QWidget* row : f.list->builtRows())
        if (row != f.row(0)) static_cast<Row*>(row)->field->setFocusPolicy(Qt::NoFocus);
    f.list->setFocus();
    QTest::keyClick(f.list, Qt::Key_Tab);
    EXPECT_EQ(f.window.focusWidget(), after);
}

// Rows that are controls themselves (selectable rows) are Tab stops in list
// order; rows with nothing to stop at leave Tab to the window.
TEST(LazyList, TabStopsAtRowsThatTakeTheFocusAndPassesOverRowsThatTakeNone) {
    struct PlainSource : Source {
        Qt::FocusPolicy policy = Qt::NoFocus;
        QWidget* makeRow(QWidget* parent) override {
            auto* row = new QWidget(parent);
            row->setFixedHeight(30);
            row->setFocusPolicy(policy);
            return row;
        }
        void showRow(QWidget&, std::size_t) override {}
    };
    for (Qt::FocusPolicy policy : {Qt::StrongFocus, Qt::NoFocus}) {
        SCOPED_TRACE(policy);
        PlainSource source;
        source.policy = policy;
        source.entries.resize(50);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* list = new LazyList(source);
        auto* after = new QLineEdit;
        column->addWidget(list);
        column->addWidget(after);
        window.resize(300, 400);
        window.show();
        list->reload();
        list->verticalScrollBar()->setValue(30 * 10);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Tab);
        if (policy == Qt::NoFocus) {
            EXPECT_EQ(window.focusWidget(), after);
            continue;
        }
        EXPECT_EQ(window.focusWidget(), list->rowWidget(10));
        for (std::size_t position = 11; position < 20; ++position) {
            QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
            ASSERT_EQ(window.focusWidget(), list->rowWidget(position)) << position;
        }
        QTest::keyClick(window.focusWidget(), Qt::Key_Backtab);
        EXPECT_EQ(window.focusWidget(), list->rowWidget(18));
    }
}

// Into the list from either side the focus goes to what shows nearest: the
// header's control above the rows, the last row in view from below; Tab
// goes on through every row to the footer, and Up and Down go to the same
// control of the next row, never from a field.
TEST(LazyList, EntersAtWhatShowsAndUpAndDownMoveBetweenRows) {
    struct ButtonSource : Source {
        QWidget* makeRow(QWidget* parent) override { return rowOfControls(parent, {"field", "button"}); }
        void showRow(QWidget&, std::size_t) override {}
    };
    ButtonSource source;
    source.entries.resize(30);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* before = new QLineEdit;
    auto* list = new LazyList(source);
    auto* after = new QLineEdit;
    for (QWidget* widget : std::initializer_list<QWidget*>{before, list, after}) column->addWidget(widget);
    auto* header = new QPushButton("header");
    header->setFixedHeight(40);
    header->setFocusPolicy(Qt::TabFocus);
    list->setHeader(header);
    auto* footer = new QPushButton("footer");
    footer->setFocusPolicy(Qt::TabFocus);
    list->setFooter(footer);
    window.resize(300, 400);
    window.show();
    QApplication::setActiveWindow(&window);
    list->reload();
    auto control = [&](std::size_t position, const char* name) { return list->rowWidget(position)->findChild<QWidget*>(name); };

    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), header);
    QTest::keyClick(header, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), control(0, "field"));

    after->setFocus();
    QTest::keyClick(after, Qt::Key_Backtab);
    const std::size_t last = list->visibleRows().last - 1;
    EXPECT_EQ(QApplication::focusWidget(), control(last, "button")) << "the last row in view, not the footer out of view";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), control(last + 1, "button"));
    EXPECT_TRUE(testsupport::liesInView(*QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), control(last - 1, "button"));
    QWidget* field = control(last - 1, "field");
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), field) << "a field keeps the focus";

    for (std::size_t position = last - 1; position < 30; ++position) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (position + 1 < 30) {
            ASSERT_EQ(QApplication::focusWidget(), control(position + 1, "field")) << position;
        }
    }
    EXPECT_EQ(QApplication::focusWidget(), footer);
    EXPECT_TRUE(testsupport::liesInView(*footer));
    QTest::keyClick(footer, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
}

// Home, End and the page keys on a control that only some rows have go to
// that control of the row the key aims at, else of the nearest one on the way
// back that has it; the rows passed over are told apart by their kinds and
// never built, however many there are.
TEST(LazyList, KeysToAControlOnlySomeRowsHaveBuildNoRowTheyPassOver) {
    struct KindSource : Source {
        int rowKind(std::size_t position) const override { return entries[position].kind; }
        QWidget* makeRow(QWidget* parent) override { return rowOfControls(parent, {"common", "special"}); }
        void showRow(QWidget& row, std::size_t position) override {
            ++shown;
            row.findChild<QWidget*>("special")->setVisible(entries[position].kind != 0);
        }
    };
    KindSource source;
    source.entries.resize(20000);
    source.entries[10].kind = 1;
    source.entries[15000].kind = 2;  // another kind with the control, built by no key before it lands there
    QWidget window;
    LazyList* list = shownList(source, window);
    QApplication::setActiveWindow(&window);

    struct Case {
        std::size_t from;
        const char* control;
        Qt::Key key;
        std::size_t to;
    };
    for (const Case& c :
         {Case{10, "special", Qt::Key_End, 15000}, Case{15000, "special", Qt::Key_Home, 10}, Case{15000, "special", Qt::Key_End, 15000},
          Case{10, "special", Qt::Key_Home, 10}, Case{10, "special", Qt::Key_PageDown, 10}, Case{15000, "special", Qt::Key_Up, 15000},
          Case{10, "common", Qt::Key_End, 19999}, Case{15000, "common", Qt::Key_Home, 0}}) {
        SCOPED_TRACE(std::to_string(c.from) + " " + c.control + " " + std::to_string(c.key));
        list->ensureVisible(c.from);
        QWidget* start = list->rowWidget(c.from)->findChild<QWidget*>(c.control);
        start->setFocus(Qt::TabFocusReason);
        const int shownBefore = source.shown;
        QTest::keyClick(start, c.key);
        QWidget* focused = window.focusWidget();
        ASSERT_NE(list->rowWidget(c.to), nullptr);
        EXPECT_EQ(focused, list->rowWidget(c.to)->findChild<QWidget*>(c.control));
        EXPECT_TRUE(testsupport::liesInView(*focused));
        EXPECT_LE(source.shown - shownBefore, 60) << "rows were built on the way";
    }
}

TEST(LazyList, PlacesItsPartsAndPaintsTheSeparatorsAndBackdrop) {
    ListFixture f(3);
    const velto::Rgba card{0.2, 0.3, 0.4, 1}, line{0.9, 0.1, 0.1, 1};
    f.list->setContentMargins({10, 5, 10, 20});
    f.list->setSeparator(2, line);
    f.list->setBackdrop([](QPainter& painter, const QRectF& frame) { painter.fillRect(frame, QColor::fromRgbF(0.2f, 0.3f, 0.4f)); });
    auto* header = new QWidget;
    header->setFixedHeight(40);
    auto* footer = new QWidget;
    footer->setFixedHeight(16);
    auto* empty = new QWidget;
    empty->setFixedHeight(50);
    f.list->setHeader(header);
    f.list->setFooter(footer);
    f.list->setEmptyState(empty);

    QCoreApplication::sendPostedEvents();  // the scroll bar goes
    EXPECT_EQ(header->geometry(), QRect(10, 5, 280, 40));
    EXPECT_EQ(f.row(0)->geometry(), QRect(10, 45, 280, 30));
    EXPECT_EQ(f.row(2)->geometry(), QRect(10, 45 + 64, 280, 30));
    EXPECT_EQ(footer->geometry(), QRect(10, 45 + 94, 280, 16));
    EXPECT_FALSE(empty->isVisible());
    const QImage image = testsupport::render(*f.list);
    EXPECT_TRUE(testsupport::looksLike(image, {150, 45 + 31}, line)) << "between two rows";
    EXPECT_TRUE(testsupport::looksLike(image, {5, 100}, velto::VeltoStyle::bg0)) << "outside the frame";
    EXPECT_TRUE(testsupport::looksLike(image, {150, 45 + 94 + 8}, velto::VeltoStyle::bg0)) << "no backdrop behind the footer";
    EXPECT_TRUE(testsupport::looksLike(image, {150, 20}, card));

    f.source.entries.clear();
    f.list->reload();
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->geometry(), QRect(10, 45, 280, 50));
    EXPECT_EQ(footer->geometry(), QRect(10, 95, 280, 16));
    EXPECT_TRUE(f.list->builtRows().empty());
}

// A row whose height comes from a layout nested in its own, as most rows
// have: reused for an entry of another height, it measures that one, not
// what its nested layout measured before.
TEST(LazyList, AReusedRowWithNestedLayoutsTakesItsNewEntrysHeight) {
    struct NestedRow : QWidget {
        QWidget* block;
        explicit NestedRow(QWidget* parent) : QWidget(parent), block(new QWidget) {
            auto* outer = new QHBoxLayout(this);
            outer->setContentsMargins(0, 0, 0, 0);
            auto* inner = new QHBoxLayout;
            inner->setContentsMargins(0, 0, 0, 0);
            inner->addWidget(block);
            outer->addLayout(inner);
        }
    };
    struct NestedSource : Source {
        QWidget* makeRow(QWidget* parent) override { return new NestedRow(parent); }
        void showRow(QWidget& row, std::size_t position) override {
            static_cast<NestedRow&>(row).block->setFixedHeight(entries[position].height);
        }
    };
    NestedSource source;
    for (std::size_t i = 0; i < 400; ++i) source.entries.push_back({.text = {}, .height = i % 3 ? 20 : 50});
    QWidget window;
    LazyList* list = shownList(source, window);
    const int end = list->verticalScrollBar()->maximum();
    EXPECT_EQ(end, 400 / 3 * 50 + 50 + (400 - 400 / 3 - 1) * 20 - 310);
    for (int y = 0; y <= end; y += 83) {
        list->verticalScrollBar()->setValue(y);
        for (std::size_t position = list->visibleRows().first; position < list->visibleRows().last; ++position)
            ASSERT_EQ(list->rowWidget(position)->height(), source.entries[position].height) << position << " at " << y;
        ASSERT_EQ(list->verticalScrollBar()->maximum(), end) << "at " << y;
    }
}
