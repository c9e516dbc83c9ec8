#include <gtest/gtest.h>

#include <QPainter>
#include <QWidget>

#include "support/qt/UiHarness.h"
#include "velto/core/kit/VeltoStyle.h"
#include "velto/ui/kit/Paint.h"

using velto::LinearGradient;
using velto::Rgba;
using velto::VeltoStyle;

namespace {

// Paints one path with one brush, for probing.
class Swatch : public QWidget {
public:
    std::function<void(QPainter&)> paint;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(painter);
    }
};

}  // namespace

TEST(VeltoStyle, PaletteValues) {
    struct Case {
        const char* name;
        Rgba color;
        Rgba expected;
    } cases[] = {
        {"bg0", VeltoStyle::bg0, {0.087, 0.09, 0.108, 1}},
        {"bg1", VeltoStyle::bg1, {0.115, 0.119, 0.142, 1}},
        {"bg2", VeltoStyle::bg2, {0.148, 0.152, 0.181, 1}},
        {"bg3", VeltoStyle::bg3, {0.181, 0.186, 0.22, 1}},
        {"fg0", VeltoStyle::fg0, {1, 1, 1, 0.96}},
        {"fg1", VeltoStyle::fg1, {1, 1, 1, 0.78}},
        {"fg2", VeltoStyle::fg2, {1, 1, 1, 0.55}},
        {"fg3", VeltoStyle::fg3, {1, 1, 1, 0.38}},
        {"line1", VeltoStyle::line1, {1, 1, 1, 0.06}},
        {"line2", VeltoStyle::line2, {1, 1, 1, 0.1}},
        {"sonicAccent", VeltoStyle::sonicAccent, {0.65, 0.55, 0.92, 1}},
        {"live", VeltoStyle::live, {0.96, 0.43, 0.32, 1}},
        {"ok", VeltoStyle::ok, {0.42, 0.78, 0.55, 1}},
        {"warn", VeltoStyle::warn, {0.92, 0.78, 0.42, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.color, c.expected);
    }
    const LinearGradient& sonic = VeltoStyle::sonic;
    ASSERT_EQ(sonic.stopCount, 3u);
    EXPECT_EQ(sonic.stops[0], (velto::GradientStop{0, {0.36, 0.68, 0.85, 1}}));
    EXPECT_EQ(sonic.stops[1], (velto::GradientStop{0.5, {0.52, 0.36, 0.86, 1}}));
    EXPECT_EQ(sonic.stops[2], (velto::GradientStop{1, {0.78, 0.4, 0.66, 1}}));
    EXPECT_EQ(sonic.start, velto::UnitPoint::topLeading());
    EXPECT_EQ(sonic.end, velto::UnitPoint::bottomTrailing());
}

TEST(VeltoStyle, ForegroundsAreTranslucentWhiteThatBlendsWithTheBackground) {
    Swatch swatch;
    swatch.resize(40, 20);
    swatch.paint = [](QPainter& p) {
        p.fillRect(QRectF(20, 0, 20, 20), velto::kit::color(VeltoStyle::bg2));
        p.fillRect(QRectF(0, 0, 40, 20), velto::kit::color(VeltoStyle::fg0));
    };
    QImage image = testsupport::render(swatch);
    EXPECT_TRUE(testsupport::looksLike(image, {10, 10}, velto::over(VeltoStyle::fg0, VeltoStyle::bg0)));
    EXPECT_TRUE(testsupport::looksLike(image, {30, 10}, velto::over(VeltoStyle::fg0, VeltoStyle::bg2)));
    EXPECT_NE(testsupport::probe(image, {10, 10}), testsupport::probe(image, {30, 10}));
}

TEST(VeltoStyle, SonicIsTakenAgainstTheBoundsOfTheShapeItFills) {
    // First stop in the top-leading corner of each shape, wherever it lies.
    const velto::Rect left{0, 0, 100, 20}, right{200, 40, 100, 20};
    EXPECT_EQ(VeltoStyle::sonic.colorAt(left, {0, 0}), VeltoStyle::sonic.stops[0].color);
    EXPECT_EQ(VeltoStyle::sonic.colorAt(right, {200, 40}), VeltoStyle::sonic.stops[0].color);
    EXPECT_EQ(VeltoStyle::sonic.colorAt(right, {300, 60}), VeltoStyle::sonic.stops[2].color);
    // Lines of one colour stand square to the diagonal in the shape's own
    // geometry: on a wide shape the top-right corner is nearly at the end.
    EXPECT_EQ(VeltoStyle::sonic.colorAt(left, {100, 0}), VeltoStyle::sonic.colorAt(10000.0 / 10400.0));

    Swatch swatch;
    swatch.resize(320, 80);
    const QRectF a(10, 10, 100, 20), b(200, 50, 100, 20);
    swatch.paint = [&](QPainter& p) {
        for (QRectF r : {a, b}) p.fillPath(velto::kit::capsule(r), velto::kit::brush(VeltoStyle::sonic, r));
    };
    QImage image = testsupport::render(swatch);
    for (QRectF r : {a, b}) {
        for (QPointF at : {QPointF(r.x() + 14, r.y() + 10), QPointF(r.x() + 50, r.y() + 10), QPointF(r.right() - 14, r.y() + 10)}) {
            SCOPED_TRACE(at.x());
            EXPECT_TRUE(
                testsupport::looksLike(image, at, VeltoStyle::sonic.colorAt({r.x(), r.y(), r.width(), r.height()}, {at.x(), at.y()}), 3));
        }
    }
}
