#include <gtest/gtest.h>

#include <QCursor>

#include "support/qt/UiHarness.h"
#include "velto/ui/kit/QtScreens.h"

using velto::Point;
using velto::Rect;
using velto::Screen;

TEST(QtScreens, ScreensAndPointerWithYUpFromThePrimaryBottomLeft) {
    velto::QtScreens screens;
    const auto all = screens.screens();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].frame, (Rect{0, 0, 1440, 900}));
    EXPECT_EQ(all[1].frame, (Rect{1440, -180, 1920, 1080})) << "tops aligned in the window system";

    // The one flip, both ways.
    EXPECT_EQ(screens.windowSystemRect(Rect{0, 0, 100, 50}), (Rect{0, 850, 100, 50}));
    EXPECT_EQ(velto::QtScreens::fromWindowSystem(QRectF(0, 850, 100, 50)), (Rect{0, 0, 100, 50}));

    QCursor::setPos(2000, 500);
    EXPECT_EQ(screens.pointerLocation(), (Point{2000, 400}));
    ASSERT_TRUE(screens.mainScreen());
    EXPECT_EQ(screens.mainScreen()->frame, all[1].frame) << "no focused window: the pointer's screen";
    QCursor::setPos(100, 100);
    EXPECT_EQ(screens.mainScreen()->frame, all[0].frame);
}

TEST(QtScreens, ScreenContainingIsHalfOpen) {
    const std::vector<Screen> all{{{0, 0, 1440, 900}, {}}, {{1440, -180, 1920, 1080}, {}}};
    EXPECT_EQ(velto::screenContaining(all, {1439.5, 10})->frame.x, 0);
    EXPECT_EQ(velto::screenContaining(all, {1440, 10})->frame.x, 1440);
    EXPECT_FALSE(velto::screenContaining(all, {100, 900}));
    EXPECT_FALSE(velto::screenContaining(all, {-1, 10}));
}
