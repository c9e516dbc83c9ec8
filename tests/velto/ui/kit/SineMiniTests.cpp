#include <gtest/gtest.h>

#include <cmath>

#include "velto/core/kit/SineMini.h"
#include "velto/ui/kit/Paint.h"

using velto::Point;
using velto::Rect;
using velto::SineMini;

TEST(SineMini, PointsAtEveryWholeX) {
    auto points = SineMini::points(Rect{0, 0, 40, 20});
    ASSERT_EQ(points.size(), 41u);
    EXPECT_EQ(points.front(), (Point{0, 10}));
    EXPECT_EQ(points[3], (Point{3, 10 + 0.35 * 20 * std::sin(1.5)}));
    EXPECT_EQ(points.back().x, 40);
    EXPECT_GT(points[1].y, 10) << "with y down the line first moves down";

    auto fractional = SineMini::points(Rect{0, 0, 40.5, 20});
    ASSERT_EQ(fractional.size(), 41u);
    EXPECT_EQ(fractional.back().x, 40);

    // x counts from 0 whatever the left edge; y from the rectangle's top.
    auto moved = SineMini::points(Rect{100, 50, 4, 20});
    EXPECT_EQ(moved.front(), (Point{0, 60}));
}

TEST(SineMini, DegenerateSizes) {
    EXPECT_EQ(SineMini::points(Rect{0, 0, 0, 20}), (std::vector<Point>{{0, 10}}));
    EXPECT_TRUE(SineMini::points(Rect{0, 0, -1, 20}).empty());
    EXPECT_TRUE(SineMini::points(Rect{0, 0, INFINITY, 20}).empty());
    for (const Point& p : SineMini::points(Rect{0, 5, 12, 0})) EXPECT_EQ(p.y, 5);

    EXPECT_EQ(velto::kit::sineMini(QRectF(0, 0, 0, 20)).elementCount(), 1) << "a start without segments";
    EXPECT_TRUE(velto::kit::sineMini(QRectF(0, 0, -3, 20)).isEmpty());
}
