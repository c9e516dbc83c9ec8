#include <gtest/gtest.h>

#include "velto/core/TranscriptPopupLayout.h"

using velto::Point;
using velto::Rect;
using velto::Size;
using velto::TranscriptPopupLayout;

TEST(TranscriptPopupLayout, PanelSitsCentredBelowTheTop) {
    EXPECT_EQ(TranscriptPopupLayout::panelOrigin(Rect{0, 0, 1440, 875}, Size{480, 200}), (Point{480, 430}));
    EXPECT_EQ(TranscriptPopupLayout::panelOrigin(Rect{100, 50, 1000, 1000}, Size{480, 300}), (Point{360, 470}));
    EXPECT_FALSE(TranscriptPopupLayout::panelOrigin(std::nullopt, Size{480, 200}));
}

TEST(TranscriptPopupLayout, EmptyTranscriptText) {
    EXPECT_EQ(TranscriptPopupLayout::transcriptRowText(""), "(no speech detected)");
    EXPECT_EQ(TranscriptPopupLayout::transcriptRowText(" "), " ");
}
