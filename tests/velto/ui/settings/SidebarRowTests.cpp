#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

#include "support/qt/UiHarness.h"
#include "velto/core/settings/SettingsSidebarLayout.h"
#include "velto/core/settings/SidebarRowLayout.h"
#include "velto/ui/settings/SidebarRow.h"

using velto::Rgba;
using velto::SettingsPane;
using velto::SidebarRow;
using velto::SidebarRowLayout;

namespace {

constexpr Rgba sidebar = velto::SettingsSidebarLayout::background;

void pointerAt(SidebarRow& row, QPointF at) {
    QEnterEvent enter(at, row.mapToGlobal(at), row.mapToGlobal(at));
    QApplication::sendEvent(&row, &enter);
}

void pointerLeaves(SidebarRow& row) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&row, &leave);
}

}  // namespace

TEST(SidebarRow, ShadesAndIndicator) {
    const QPointF shadeProbe(150, 3);  // inside the body, above the title, clear of the corners
    const QPointF indicatorProbe(1, 14);
    const velto::Rect indicatorBounds{0, 6, 2, 16};
    const Rgba indicator = SidebarRowLayout::indicatorFill.colorAt(indicatorBounds, {1.25, 14.25});
    struct Case {
        const char* name;
        bool selected, hovered;
        Rgba shade;
        bool showsIndicator;
    } cases[] = {
        {"plain", false, false, Rgba::clear(), false},
        {"hovered", false, true, Rgba::white(0.04), false},
        {"selected", true, false, Rgba::white(0.08), true},
        {"selected under the pointer keeps its shade", true, true, Rgba::white(0.08), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SidebarRow row(SettingsPane::vocabulary);
        row.resize(row.sizeHint());
        EXPECT_EQ(row.size(), QSize(232, 28));
        row.setSelected(c.selected);
        if (c.hovered) pointerAt(row, {100, 14});
        EXPECT_EQ(row.isHovered(), c.hovered);
        const QImage image = testsupport::render(row, sidebar);
        EXPECT_TRUE(testsupport::looksLike(image, shadeProbe, velto::over(c.shade, sidebar)));
        EXPECT_TRUE(testsupport::looksLike(image, indicatorProbe, c.showsIndicator ? indicator : sidebar, 4));
    }
}

TEST(SidebarRow, BadgePill) {
    SidebarRow row(SettingsPane::history);
    row.resize(row.sizeHint());
    const QPointF inPill(224 - 10 - 2, 14);  // the pill's padding right of its text
    EXPECT_TRUE(testsupport::looksLike(testsupport::render(row, sidebar), inPill, sidebar));
    row.setBadge("12");
    EXPECT_TRUE(testsupport::looksLike(testsupport::render(row, sidebar), inPill, velto::over(SidebarRowLayout::badgeFill, sidebar)));
}

TEST(SidebarRow, OnlyTheBodyTakesClicksAndHover) {
    SidebarRow row(SettingsPane::engines);
    row.resize(row.sizeHint());
    QSignalSpy clicked(&row, &SidebarRow::clicked);
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(3, 14));
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(229, 14));
    EXPECT_EQ(clicked.count(), 0) << "the margins hold the indicator, not the row";
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(200, 2));
    EXPECT_EQ(clicked.count(), 1) << "blank parts of the body count";

    pointerAt(row, {4, 14});
    EXPECT_FALSE(row.isHovered());
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 14), row.mapToGlobal(QPointF(20, 14)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&row, &move);
    EXPECT_TRUE(row.isHovered());
    pointerLeaves(row);
    EXPECT_FALSE(row.isHovered());
}
