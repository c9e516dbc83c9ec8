#include <gtest/gtest.h>

#include <numbers>

#include "velto/core/menubar/MenuBarIconLayout.h"

using velto::MenuBarIconLayout;
using velto::MenuBarMark;
using Phase = velto::MenuBarViewState::Phase;

namespace {

void expectMark(const MenuBarMark& actual, const MenuBarMark& expected) {
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(actual.barHeights[i], expected.barHeights[i], 0.0005) << "bar " << i + 1;
    EXPECT_NEAR(actual.dotDiameter, expected.dotDiameter, 1e-9);
    EXPECT_NEAR(actual.dotOffset, expected.dotOffset, 1e-9);
}

}  // namespace

TEST(MenuBarIconLayout, MarkPerPhaseLevelAndAngle) {
    const double halfPi = std::numbers::pi / 2;
    struct Case {
        const char* name;
        Phase phase;
        float level;
        double angle;
        MenuBarMark expected;
    } cases[] = {
        {"recording, silent", Phase::recording(), 0, 0, {{4.5, 12.796, 12.026, 3.836}, 3.2, 0}},
        {"recording, loud", Phase::recording(), 1, 0, {{4.5, 14, 14, 2.730}, 4.48, 0}},
        {"recording, loud, a quarter on", Phase::recording(), 1, halfPi, {{7, 12.537, 4.838, 2.5}, 4.48, 0}},
        {"transcribing", Phase::transcribing(), 0.9f, 0, {{4.5, 7.848, 7.001, 3.487}, 3.2, 0}},
        {"transcribing, the dot at its highest", Phase::transcribing(), 0, std::numbers::pi / 3, {{5.799, 10.734, 8.425, 3.036}, 3.2, 1.2}},
        {"idle", Phase::idle(), 1, 1, MenuBarIconLayout::stillMark},
        {"preparing", Phase::preparing(), 1, 1, MenuBarIconLayout::stillMark},
        {"error", Phase::error("x"), 1, 1, MenuBarIconLayout::stillMark},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectMark(MenuBarIconLayout::mark(c.phase, c.level, c.angle), c.expected);
    }
}

TEST(MenuBarIconLayout, ShapesAroundTheCentreWithYUp) {
    const auto still = MenuBarIconLayout::shapes(MenuBarIconLayout::stillMark, {0, 0, 18, 18});
    const velto::Rect bars[] = {{2.2, 6.75, 1.6, 4.5}, {5.2, 4, 1.6, 10}, {11.2, 4, 1.6, 10}, {14.2, 6.75, 1.6, 4.5}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(still.bars[i].x, bars[i].x, 1e-9);
        EXPECT_NEAR(still.bars[i].y, bars[i].y, 1e-9);
        EXPECT_NEAR(still.bars[i].height, bars[i].height, 1e-9);
    }
    ASSERT_TRUE(still.needleUpper && still.needleLower);
    EXPECT_NEAR(still.needleUpper->y, 9 + 2.6, 1e-9);
    EXPECT_NEAR(still.needleUpper->maxY(), 9 + 7.5, 1e-9);
    EXPECT_NEAR(still.needleLower->y, 9 - 7.5, 1e-9);
    EXPECT_NEAR(still.needleLower->maxY(), 9 - 2.6, 1e-9);
    EXPECT_NEAR(still.dot.midX(), 9, 1e-9);
    EXPECT_NEAR(still.dot.width, 3.2, 1e-9);

    // A raised dot lifts the gap with it (y up: the upper piece shortens).
    const auto raised = MenuBarIconLayout::shapes({{4.5, 10, 10, 4.5}, 3.2, 1.2}, {0, 0, 18, 18});
    EXPECT_NEAR(raised.needleUpper->y, 9 + 1.2 + 2.6, 1e-9);
    EXPECT_NEAR(raised.needleLower->maxY(), 9 + 1.2 - 2.6, 1e-9);
    EXPECT_NEAR(raised.dot.y, 9 + 1.2 - 1.6, 1e-9);

    // A dot that reaches the needle's ends leaves a piece out.
    const auto crowded = MenuBarIconLayout::shapes({{4.5, 10, 10, 4.5}, 8, 3}, {0, 0, 18, 18});
    EXPECT_FALSE(crowded.needleUpper);
    ASSERT_TRUE(crowded.needleLower);
    EXPECT_NEAR(crowded.needleLower->height, (12 - 5) - 1.5, 1e-9);
}
