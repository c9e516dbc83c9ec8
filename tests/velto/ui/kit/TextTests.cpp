#include <gtest/gtest.h>

#include <QFontInfo>

#include "support/qt/UiHarness.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/Text.h"

using velto::FontDesign;
using velto::FontWeight;
using velto::TextRole;
using velto::kit::Label;

TEST(KitText, PinnedFontsWithOnePointPerLogicalPixel) {
    QFont sans = velto::kit::font(TextRole{.size = 13, .weight = FontWeight::semibold});
    EXPECT_EQ(QFontInfo(sans).family(), "Inter");
    EXPECT_EQ(QFontInfo(sans).pixelSize(), 13);
    EXPECT_EQ(sans.weight(), QFont::DemiBold);
    QFont mono = velto::kit::font(TextRole{.size = 10, .design = FontDesign::monospaced, .italic = true});
    EXPECT_EQ(QFontInfo(mono).family(), "JetBrains Mono");
    EXPECT_TRUE(mono.italic());

    // Fractional sizes are measured (and drawn) exactly: 11.5 is half of 23.
    const std::string text = "Hello, world";
    EXPECT_NEAR(velto::kit::textWidth(text, {.size = 11.5}), velto::kit::textWidth(text, {.size = 23}) / 2, 1e-6);
    EXPECT_NEAR(velto::kit::lineMetrics({.size = 12.5}).height, velto::kit::lineMetrics({.size = 25}).height / 2, 1e-6);
    // Tracking adds its points after every character.
    EXPECT_NEAR(velto::kit::textWidth("ABCD", {.size = 10, .tracking = 0.8}), velto::kit::textWidth("ABCD", {.size = 10}) + 4 * 0.8, 0.05);
}

TEST(KitText, LabelsShowOutsideTextAsItIs) {
    const std::string markup = "<b>bold</b> &amp;";
    Label label(markup, {.size = 12}, velto::VeltoStyle::fg1);
    EXPECT_EQ(label.lines(1000), std::vector<std::string>{markup});
    EXPECT_EQ(label.sizeHint().width(), int(std::ceil(velto::kit::textWidth(markup, {.size = 12}))));

    velto::kit::plainToolTip(&label, markup);
    EXPECT_TRUE(label.toolTip().contains("&lt;b&gt;bold&lt;/b&gt;")) << label.toolTip().toStdString();
    velto::kit::plainToolTip(&label, "");
    EXPECT_TRUE(label.toolTip().isEmpty());
}

TEST(KitText, LabelLineLimitsAndSpacing) {
    const TextRole role{.size = 13, .lineSpacing = 2};
    Label label("one two three four five six seven eight nine ten", role, velto::VeltoStyle::fg1);
    const double width = velto::kit::textWidth("one two three", role) + 1;
    EXPECT_EQ(label.lines(width).size(), 1u) << "one line by default";
    EXPECT_EQ(label.lines(width).front().substr(0, 3), "one");

    label.setLineLimit(0);
    const auto lines = label.lines(width);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(label.heightForWidth(int(width)),
              int(std::ceil(lines.size() * velto::kit::lineMetrics(role).height + (lines.size() - 1) * 2.0)));

    label.setLineLimit(2, Label::Truncation::head);
    const auto head = label.lines(width);
    ASSERT_EQ(head.size(), 2u);
    EXPECT_EQ(head.back().substr(head.back().size() - 3), "ten") << "the newest words stay";
}

// The hint's height is that of the lines at the hint's width, counted without laying out a long
// paragraph where the count is known.
TEST(KitText, LabelHintHeightIsThatOfItsLinesAtTheHintWidth) {
    const TextRole role{.size = 12.5, .lineSpacing = 2};
    std::string paragraph;
    while (paragraph.size() < 3000) paragraph += "a paragraph far wider than any hint ";
    struct Case {
        const char* name;
        std::string text;
        std::size_t maxLines;
        Label::Truncation truncation;
    } cases[] = {
        {"empty", "", 2, Label::Truncation::tail},
        {"one short line", "one line", 2, Label::Truncation::tail},
        {"more paragraphs than lines", "one\ntwo\nthree", 2, Label::Truncation::tail},
        {"an empty paragraph", "one\n\n", 3, Label::Truncation::tail},
        {"a long paragraph", paragraph, 2, Label::Truncation::tail},
        {"a long paragraph after a short one", "short\n" + paragraph, 2, Label::Truncation::tail},
        {"a long paragraph before a short one, from the end", paragraph + "\nshort", 2, Label::Truncation::head},
        {"a long paragraph on more lines", paragraph, 3, Label::Truncation::tail},
        {"a long paragraph, no limit", "short\n" + paragraph, 0, Label::Truncation::tail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Label label(c.text, role, velto::VeltoStyle::fg1);
        label.setLineLimit(c.maxLines, c.truncation);
        const QSize hint = label.sizeHint();
        EXPECT_EQ(hint.height(), int(std::ceil(label.linesHeight(label.lines(hint.width()).size()))));
    }
}
