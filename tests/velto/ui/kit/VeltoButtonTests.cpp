#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

#include "support/qt/UiHarness.h"
#include "velto/core/kit/VeltoStyle.h"
#include "velto/ui/kit/Text.h"
#include "velto/ui/kit/VeltoButton.h"

using velto::Fill;
using velto::Rgba;
using velto::VeltoBtnKind;
using velto::VeltoBtnSize;
using velto::VeltoButton;
using velto::VeltoButtonLayout;
using velto::VeltoStyle;

namespace {

void hover(QWidget& widget, bool inside) {
    if (inside) {
        QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
        QApplication::sendEvent(&widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&widget, &leave);
    }
}

}  // namespace

TEST(VeltoButton, MetricsPerSize) {
    struct Case {
        VeltoBtnSize size;
        velto::VeltoButtonMetrics metrics;
    } cases[] = {{VeltoBtnSize::sm, {10, 24, 11, 11}}, {VeltoBtnSize::md, {12, 30, 12, 12.5}}, {VeltoBtnSize::lg, {16, 36, 13, 13}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.size));
        EXPECT_EQ(VeltoButtonLayout::metrics(c.size), c.metrics);
        const velto::TextRole title = VeltoButtonLayout::titleRole(c.size);
        EXPECT_EQ(title.size, c.metrics.titleSize);
        EXPECT_EQ(title.weight, velto::FontWeight::medium);

        // The width follows the content; the spacing of 6 only with an icon.
        VeltoButton plain("Reset", std::nullopt, VeltoBtnKind::ghost, c.size);
        VeltoButton withIcon("Reset", "arrow.counterclockwise", VeltoBtnKind::ghost, c.size);
        const double text = velto::kit::textWidth("Reset", title);
        EXPECT_EQ(plain.sizeHint(), QSize(int(std::ceil(text + 2 * c.metrics.horizontalPadding)), int(c.metrics.height)));
        EXPECT_EQ(withIcon.sizeHint().width(), int(std::ceil(text + c.metrics.iconSize + 6 + 2 * c.metrics.horizontalPadding)));
    }
}

TEST(VeltoButton, ColoursPerKindAndHover) {
    struct Case {
        VeltoBtnKind kind;
        Rgba foreground;
        Fill fill, hoveredFill;
        Rgba border;
    } cases[] = {
        {VeltoBtnKind::primary, VeltoStyle::bg0, VeltoStyle::fg0, VeltoStyle::fg0, Rgba::clear()},
        {VeltoBtnKind::secondary, VeltoStyle::fg0, Rgba::white(0.04), Rgba::white(0.08), Rgba::white(0.10)},
        {VeltoBtnKind::ghost, VeltoStyle::fg0, Rgba::clear(), Rgba::white(0.06), Rgba::clear()},
        {VeltoBtnKind::sonic, Rgba::white(), VeltoStyle::sonic, VeltoStyle::sonic, Rgba::white(0.18)},
        {VeltoBtnKind::danger, VeltoStyle::live, VeltoStyle::live.opacity(0.10), VeltoStyle::live.opacity(0.18),
         VeltoStyle::live.opacity(0.30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        EXPECT_EQ(VeltoButtonLayout::colors(c.kind, false), (velto::VeltoButtonColors{c.foreground, c.fill, c.border}));
        EXPECT_EQ(VeltoButtonLayout::colors(c.kind, true), (velto::VeltoButtonColors{c.foreground, c.hoveredFill, c.border}));

        // Probed in the padding beside the title, clear of the 1-point border.
        VeltoButton button("Save", std::nullopt, c.kind, VeltoBtnSize::sm);
        button.resize(button.sizeHint());
        const QPointF at(4, button.height() / 2.0);
        const velto::Rect bounds{0, 0, double(button.width()), double(button.height())};
        for (bool hovered : {false, true}) {
            SCOPED_TRACE(hovered);
            hover(button, hovered);
            EXPECT_EQ(button.isHovered(), hovered);
            const Fill& fill = hovered ? c.hoveredFill : c.fill;
            const Rgba expected = std::holds_alternative<Rgba>(fill)
                                      ? std::get<Rgba>(fill)
                                      : std::get<velto::LinearGradient>(fill).colorAt(bounds, {at.x(), at.y()});
            EXPECT_TRUE(testsupport::looksLike(testsupport::render(button), at, expected, 3));
        }
    }
}

TEST(VeltoButton, ClicksReachTheOwnerUnlessDisabled) {
    VeltoButton button("Add", "plus");
    button.resize(button.sizeHint());
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
}
