#include <gtest/gtest.h>

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>
#include <QWidgetItem>
#include <functional>

#include "support/qt/UiHarness.h"
#include "velto/core/kit/FlowPlacement.h"
#include "velto/ui/kit/FlowLayout.h"

using velto::FlowPlacement;
using velto::Point;
using velto::Size;

namespace {

class Fixed : public QWidget {
public:
    Fixed(QSize size, QWidget* parent) : QWidget(parent), size_(size) {}
    QSize sizeHint() const override { return size_; }

private:
    QSize size_;
};

// Counts how often the layout asks for its size.
class CountingItem : public QWidgetItem {
public:
    using QWidgetItem::QWidgetItem;
    QSize sizeHint() const override {
        ++queries;
        return QWidgetItem::sizeHint();
    }
    mutable int queries = 0;
};

}  // namespace

TEST(FlowPlacement, WrapsOnlyWhenAnItemWouldPassTheWidth) {
    struct Case {
        const char* name;
        std::vector<Size> items;
        double width;
        std::vector<Point> positions;
        double height;
    } cases[] = {
        {"nothing", {}, 300, {}, 0},
        {"third wraps at 306", {{100, 20}, {100, 20}, {100, 20}}, 306, {{0, 0}, {106, 0}, {0, 26}}, 46},
        {"ending exactly at the width stays", {{100, 20}, {100, 20}, {100, 20}}, 312, {{0, 0}, {106, 0}, {212, 0}}, 20},
        {"rows as tall as their tallest, top-aligned", {{50, 10}, {50, 30}, {50, 16}}, 110, {{0, 0}, {56, 0}, {0, 36}}, 52},
        {"too wide gets a row of its own", {{40, 10}, {400, 20}, {40, 10}}, 300, {{0, 0}, {0, 16}, {0, 42}}, 52},
        {"too wide first item starts one spacing down", {{400, 20}}, 300, {{0, 6}}, 26},
        {"unbounded width never wraps", {{400, 20}, {400, 12}}, INFINITY, {{0, 0}, {406, 0}}, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowPlacement placement = FlowPlacement::place(c.items, c.width, 6);
        EXPECT_EQ(placement.positions, c.positions);
        EXPECT_EQ(placement.height, c.height);
    }
}

TEST(FlowLayout, PlacesWidgetsAtTheirIdealSizesAndReportsItsHeight) {
    QWidget host;
    auto* flow = new velto::FlowLayout(6, &host);
    std::vector<QWidget*> chips;
    for (int width : {100, 100, 100}) {
        chips.push_back(new Fixed(QSize(width, 20), &host));
        flow->addWidget(chips.back());
    }
    auto* hidden = new Fixed(QSize(50, 50), &host);
    flow->addWidget(hidden);
    hidden->hide();

    EXPECT_TRUE(flow->hasHeightForWidth());
    EXPECT_EQ(flow->heightForWidth(306), 46);
    EXPECT_EQ(flow->heightForWidth(312), 20);
    EXPECT_EQ(flow->sizeHint(), QSize(312, 20)) << "one row";

    flow->setGeometry(QRect(10, 5, 306, 100));
    EXPECT_EQ(chips[0]->geometry(), QRect(10, 5, 100, 20));
    EXPECT_EQ(chips[1]->geometry(), QRect(116, 5, 100, 20));
    EXPECT_EQ(chips[2]->geometry(), QRect(10, 31, 100, 20));
}

TEST(FlowLayout, EachPassAsksEveryItemForItsSizeOnce) {
    QWidget host;
    auto* flow = new velto::FlowLayout(6, &host);
    std::vector<CountingItem*> items;
    for (int width : {100, 150, 100}) {
        items.push_back(new CountingItem(new Fixed(QSize(width, 20), &host)));
        flow->addItem(items.back());
    }
    const std::pair<const char*, std::function<void()>> passes[] = {
        {"heightForWidth", [&] { flow->heightForWidth(306); }},
        {"sizeHint", [&] { EXPECT_EQ(flow->sizeHint(), QSize(362, 20)); }},
        {"setGeometry", [&] { flow->setGeometry(QRect(0, 0, 306, 100)); }},
    };
    for (const auto& [name, pass] : passes) {
        SCOPED_TRACE(name);
        for (CountingItem* item : items) item->queries = 0;
        pass();
        for (CountingItem* item : items) EXPECT_EQ(item->queries, 1);
    }
    EXPECT_EQ(items[2]->geometry(), QRect(0, 26, 100, 20)) << "placed with the sizes measured";
}

// A flow already laid out, in a column: a change of its items alone moves
// them and the column's height for it.
TEST(FlowLayout, LaysOutAgainWhenAnItemIsAddedOrTaken) {
    struct Case {
        const char* name;
        int held;  // of three 100 x 20 chips, all shown
        std::function<void(velto::FlowLayout&, QWidget& third)> change;
        QPoint third;
        int height;
    } cases[] = {
        {"the third added", 2, [](velto::FlowLayout& flow, QWidget& third) { flow.addWidget(&third); }, {0, 26}, 46},
        {"the first taken", 3, [](velto::FlowLayout& flow, QWidget&) { delete flow.takeAt(0); }, {106, 0}, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget column;
        auto* stack = new QVBoxLayout(&column);
        stack->setContentsMargins(0, 0, 0, 0);
        auto* host = new QWidget;
        stack->addWidget(host);
        stack->addStretch(1);
        auto* flow = new velto::FlowLayout(6, host);
        std::vector<QWidget*> chips;
        for (int i = 0; i < 3; ++i) chips.push_back(new Fixed(QSize(100, 20), host));
        for (int i = 0; i < c.held; ++i) flow->addWidget(chips[i]);
        column.resize(306, 200);
        column.show();
        QApplication::processEvents();

        c.change(*flow, *chips[2]);
        QApplication::processEvents();
        testsupport::layOut(column);  // as the loop's next turn would: the flow's layout posted the column's
        EXPECT_EQ(chips[2]->pos(), c.third);
        EXPECT_EQ(host->height(), c.height);
    }
}
