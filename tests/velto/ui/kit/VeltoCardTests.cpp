#include <gtest/gtest.h>

#include "support/qt/UiHarness.h"
#include "velto/core/kit/VeltoStyle.h"
#include "velto/ui/kit/VeltoCard.h"

using velto::VeltoStyle;

TEST(VeltoCard, PadsItsContentOverAFilledOutline) {
    velto::VeltoCard empty;
    EXPECT_EQ(empty.sizeHint(), QSize(32, 32));
    empty.resize(empty.sizeHint());
    QImage image = testsupport::render(empty);
    const velto::Rgba fill = velto::over(VeltoStyle::bg2.opacity(0.55), VeltoStyle::bg0);
    EXPECT_TRUE(testsupport::looksLike(image, {16, 16}, fill));
    EXPECT_TRUE(testsupport::looksLike(image, {16, 0.5}, velto::over(VeltoStyle::line1, fill)));
    EXPECT_TRUE(testsupport::looksLike(image, {0.5, 16}, velto::over(VeltoStyle::line1, fill)));

    auto* content = new QWidget;
    content->setFixedSize(100, 40);
    velto::VeltoCard card(content);
    EXPECT_EQ(card.sizeHint(), QSize(132, 72));
    card.resize(card.sizeHint());
    testsupport::layOut(card);
    EXPECT_EQ(content->geometry(), QRect(16, 16, 100, 40));
}
