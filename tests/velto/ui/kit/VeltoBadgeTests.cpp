#include <gtest/gtest.h>

#include <cmath>

#include "support/qt/UiHarness.h"
#include "velto/core/kit/VeltoStyle.h"
#include "velto/ui/kit/Text.h"
#include "velto/ui/kit/VeltoBadge.h"

using velto::Rgba;
using velto::VeltoBadge;
using velto::VeltoBadgeLayout;
using velto::VeltoBadgeTone;
using velto::VeltoStyle;

TEST(VeltoBadge, ColoursPerTone) {
    struct Case {
        VeltoBadgeTone tone;
        Rgba text, fill, border;
    } cases[] = {
        {VeltoBadgeTone::neutral, VeltoStyle::fg1, Rgba::white(0.06), Rgba::white(0.08)},
        {VeltoBadgeTone::sonic, VeltoStyle::sonicAccent, VeltoStyle::sonicAccent.opacity(0.16), VeltoStyle::sonicAccent.opacity(0.30)},
        {VeltoBadgeTone::ok, VeltoStyle::ok, VeltoStyle::ok.opacity(0.15), VeltoStyle::ok.opacity(0.30)},
        {VeltoBadgeTone::warn, VeltoStyle::warn, VeltoStyle::warn.opacity(0.15), VeltoStyle::warn.opacity(0.30)},
        {VeltoBadgeTone::live, VeltoStyle::live, VeltoStyle::live.opacity(0.15), VeltoStyle::live.opacity(0.30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.tone));
        EXPECT_EQ(VeltoBadgeLayout::colors(c.tone), (velto::VeltoBadgeColors{c.text, c.fill, c.border}));

        VeltoBadge badge("Ready", c.tone);
        badge.resize(badge.sizeHint());
        QImage image = testsupport::render(badge);
        EXPECT_TRUE(testsupport::looksLike(image, {2.5, badge.height() / 2.0}, c.fill)) << "inside the border, before the text";
    }
}

TEST(VeltoBadge, LabelPaddedSixByTwoAndShownAsGiven) {
    VeltoBadge badge("v3 · int8", VeltoBadgeTone::sonic);
    const double text = velto::kit::textWidth("v3 · int8", VeltoBadgeLayout::role);
    const double line = velto::kit::lineMetrics(VeltoBadgeLayout::role).height;
    EXPECT_EQ(badge.sizeHint(), QSize(int(std::ceil(text + 12)), int(std::ceil(line + 4))));
    badge.setLabel("a much longer label");
    EXPECT_GT(badge.sizeHint().width(), int(std::ceil(text + 12)));
    EXPECT_EQ(badge.label(), "a much longer label") << "no case change";
}
