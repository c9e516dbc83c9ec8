#include <gtest/gtest.h>

#include "support/velto/FakeScreens.h"
#include "velto/core/indicators/OverlayChrome.h"

using testsupport::FakeScreens;
using velto::OverlayChrome;
using velto::Point;

// Standard screens, y up: "main" 0...1440 x 0...900 with its visible frame
// ending at 875; "side" 1440...3360 x -180...900, all of it visible.
TEST(OverlayChrome, ClampKeepsThePanelEightPointsInsideTheProbedScreensVisibleFrame) {
    struct Case {
        const char* name;
        Point origin;
        std::optional<Point> near;
        std::optional<std::size_t> mainScreen;
        Point expected;
    };
    const Case cases[] = {
        {"inside stays", {100, 100}, std::nullopt, 0, {100, 100}},
        {"left of the frame", {-30, 100}, std::nullopt, 0, {8, 100}},
        {"right edge past the frame", {1400, 100}, std::nullopt, 0, {1440 - 200 - 8, 100}},
        {"below the frame", {100, -5}, Point{100, 5}, 0, {100, 8}},
        {"top under the panel bar", {100, 860}, std::nullopt, 0, {100, 875 - 40 - 8}},
        {"probe on the second screen", {1400, 870}, Point{1500, 850}, 0, {1448, 900 - 40 - 8}},
        {"probe beyond every screen: the main one", {5000, 100}, Point{5000, 100}, 1, {3360 - 200 - 8, 100}},
        {"probe on a screen's far edge belongs to the next", {1240, 100}, Point{1440, 100}, 0, {1448, 100}},
    };
    FakeScreens screens = FakeScreens::standard();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screens.mainIndex = c.mainScreen;
        EXPECT_EQ(OverlayChrome::clamp(c.origin, {200, 40}, c.near, screens), c.expected);
    }
}

TEST(OverlayChrome, APanelTooLargeSticksOutLeftAndBelowAndNoScreenLeavesTheOrigin) {
    FakeScreens screens = FakeScreens::standard();
    EXPECT_EQ(OverlayChrome::clamp({500, 500}, {1500, 1000}, Point{10, 10}, screens), (Point{1440 - 1500 - 8, 875 - 1000 - 8}));
    screens.all.clear();
    screens.mainIndex.reset();
    EXPECT_EQ(OverlayChrome::clamp({-50, 5000}, {200, 40}, std::nullopt, screens), (Point{-50, 5000}));
    EXPECT_FALSE(OverlayChrome::screenUnder({0, 0}, screens));
}
