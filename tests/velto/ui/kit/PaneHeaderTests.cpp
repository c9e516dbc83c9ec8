#include <gtest/gtest.h>

#include <QVBoxLayout>
#include <cmath>

#include "support/qt/UiHarness.h"
#include "velto/core/kit/PaneHeaderLayout.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/PaneFieldLabel.h"
#include "velto/ui/kit/PaneHeader.h"
#include "velto/ui/kit/PaneSectionLabel.h"
#include "velto/ui/kit/Text.h"
#include "velto/ui/kit/VeltoCard.h"

using testsupport::control;
using velto::PaneHeader;
using velto::PaneHeaderLayout;
using velto::VeltoStyle;
using velto::kit::Label;

namespace {

const std::string longSubtitle =
    "Records a 3-second voice sample, then transcribes it with every downloaded engine. Cold is the first call on a fresh engine - "
    "includes the model load + CoreML compile that happens on first use.";

// Lays the header out at a width, as a pane's column would.
void layOut(QWidget& header, int width) {
    header.resize(width, header.hasHeightForWidth() ? header.heightForWidth(width) : header.sizeHint().height());
    testsupport::layOut(header);
}

}  // namespace

TEST(PaneHeader, CaptionsAreUpperCasedWhole) {
    EXPECT_EQ(PaneHeaderLayout::eyebrowText("Engine Speed \u00B7 Cold + Warm"), "ENGINE SPEED \u00B7 COLD + WARM");
    EXPECT_EQ(velto::PaneCaptionLayout::text("Stra\u00DFe"), "STRASSE") << "grows by one character";
    velto::PaneSectionLabel section("Permissions");
    velto::PaneFieldLabel field("Trigger phrases");
    EXPECT_EQ(section.text(), "PERMISSIONS");
    EXPECT_EQ(field.text(), "TRIGGER PHRASES");
    EXPECT_EQ(field.role(), velto::PaneCaptionLayout::role);
    EXPECT_EQ(field.color(), VeltoStyle::fg3);
}

TEST(PaneHeader, TitleAloneReservesNothingForMissingLines) {
    PaneHeader header(std::nullopt, "Vocabulary");
    layOut(header, 800);
    EXPECT_EQ(header.findChild<Label*>("eyebrow"), nullptr);
    EXPECT_EQ(header.findChild<Label*>("subtitle"), nullptr);
    const double title = velto::kit::lineMetrics(PaneHeaderLayout::titleRole).height;
    EXPECT_EQ(header.height(), 28 + int(std::ceil(title)) + 18);

    PaneHeader full("Engine Speed", "Benchmark", "Short.");
    layOut(full, 800);
    auto* eyebrow = control<Label>(full, "eyebrow");
    auto* subtitle = control<Label>(full, "subtitle");
    ASSERT_TRUE(eyebrow && subtitle);
    EXPECT_EQ(eyebrow->mapTo(&full, QPoint()).y(), 28);
    EXPECT_EQ(subtitle->mapTo(&full, QPoint()).y() + subtitle->height(), full.height() - 18);
}

TEST(PaneHeader, SubtitleWrapsAt580EvenInAWideWindow) {
    PaneHeader header(std::nullopt, "Benchmark", longSubtitle);
    layOut(header, 1400);
    auto* subtitle = control<Label>(header, "subtitle");
    ASSERT_TRUE(subtitle);
    EXPECT_LE(subtitle->width(), 580);
    EXPECT_GT(subtitle->lines(subtitle->width()).size(), 1u);

    PaneHeader shortOne(std::nullopt, "Benchmark", "One line.");
    layOut(shortOne, 1400);
    EXPECT_LT(control<Label>(shortOne, "subtitle")->width(), 200) << "a short subtitle does not stretch";
}

TEST(PaneHeader, HairlineSpansTheWidthAndTallTrailingViewsShareTheBottom) {
    auto* trailing = new velto::VeltoCard();
    trailing->setFixedSize(60, 120);
    PaneHeader header("Dictation", "History", std::nullopt, trailing);
    layOut(header, 900);
    EXPECT_EQ(header.height(), 28 + 120 + 18);
    auto* title = control<Label>(header, "title");
    EXPECT_EQ(title->mapTo(&header, QPoint(0, title->height())).y(), trailing->geometry().bottom() + 1);
    EXPECT_EQ(trailing->geometry().right(), 900 - 28 - 1);

    QImage image = testsupport::render(header);
    for (double x : {2.0, 450.0, 897.0}) EXPECT_TRUE(testsupport::looksLike(image, {x, header.height() - 0.5}, VeltoStyle::line1));
    EXPECT_TRUE(testsupport::looksLike(image, {450, header.height() - 2.0}, VeltoStyle::bg0));
}
