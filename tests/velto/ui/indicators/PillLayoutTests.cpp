#include <gtest/gtest.h>

#include "velto/core/indicators/PillLayout.h"

using velto::OverlayPhase;
using velto::PillLayout;

namespace {
std::string repeated(const std::string& unit, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += unit;
    return text;
}
}  // namespace

TEST(PillLayout, LabelByPhasePartialAndElapsedTime) {
    const std::string digits36 = repeated("0123456789", 3) + "abcdef";
    const std::string accented37 = repeated("e\u0301", 37);  // one character each, two code points
    struct Case {
        OverlayPhase phase;
        std::string partial;
        double duration;
        std::string expected;
    };
    const Case cases[] = {
        {OverlayPhase::hidden, "words", 12, ""},
        {OverlayPhase::transcribing, "words", 12, "Transcribing\u2026"},
        {OverlayPhase::recording, "", 0.24, "0:00"},
        {OverlayPhase::recording, "", 65.9, "1:05"},
        {OverlayPhase::recording, "", 3725, "62:05"},
        {OverlayPhase::recording, "", -3, "0:00"},  // a start in the future
        {OverlayPhase::recording, digits36, 9, digits36},
        {OverlayPhase::recording, "X" + digits36, 9, "\u2026" + digits36},
        {OverlayPhase::recording, accented37, 9, "\u2026" + repeated("e\u0301", 36)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(PillLayout::labelText(c.phase, c.partial, c.duration), c.expected);
    }
}

TEST(PillLayout, LevelsScaleToBarsOfTwoToFourteenPoints) {
    const std::pair<float, double> cases[] = {{0, 2}, {0.05f, 2}, {0.5f, 11.2}, {0.625f, 14}, {1, 14}, {3, 14}};
    for (const auto& [level, height] : cases) {
        SCOPED_TRACE(level);
        EXPECT_NEAR(PillLayout::barHeight(PillLayout::scaledLevel(level)), height, 1e-5);
    }
    EXPECT_EQ(PillLayout::scaledLevel(-1), 0) << "a negative level is silence";
}

TEST(PillLayout, GeometryFromTheLabelsWidth) {
    const auto g = PillLayout::geometry(30, 16);
    // 6 + 10 + dot 8 + 10 + bars 26 + 10 + label 30 + 12 + 6; 6 + 7 + 16 + 7 + 6.
    EXPECT_EQ(g.size, (velto::Size{118, 42}));
    EXPECT_EQ(g.dot, (velto::Rect{16, 17, 8, 8}));
    EXPECT_EQ(PillLayout::barRect(g, 0, 14), (velto::Rect{34, 14, 2, 14}));
    EXPECT_EQ(PillLayout::barRect(g, 6, 2), (velto::Rect{58, 20, 2, 2}));
    EXPECT_EQ(g.labelTopLeft, (velto::Point{70, 13}));
    EXPECT_EQ(PillLayout::proposedOrigin({500, 400}, {118, 42}), (velto::Point{518, 344})) << "top-left 18 right of, 14 below the pointer";
}
