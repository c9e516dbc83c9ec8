#include <gtest/gtest.h>

#include "IndicatorFixture.h"
#include "support/qt/UiHarness.h"
#include "velto/core/indicators/PillLayout.h"
#include "velto/ui/indicators/OverlayPanel.h"
#include "velto/ui/indicators/OverlayPill.h"
#include "velto/ui/indicators/PillView.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/Text.h"

using namespace std::chrono_literals;
using velto::OverlayPhase;
using velto::PillLayout;
using velto::PillState;
using velto::Rgba;
using velto::VeltoStyle;

TEST(PillView, PaintsDotBarsAndCapsuleInEveryPhase) {
    testsupport::IndicatorFixture f;
    PillState state;
    velto::PillView view(state, f.context.animator);
    state.setLevels({1, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f});
    const Rgba surface = velto::over(PillLayout::surface.opacity(PillLayout::surfaceOpacity), VeltoStyle::bg0);
    for (auto phase : {OverlayPhase::recording, OverlayPhase::transcribing, OverlayPhase::hidden}) {
        SCOPED_TRACE(int(phase));
        state.setPhase(phase);
        const auto g =
            PillLayout::geometry(velto::kit::textWidth(view.label(), PillLayout::label), velto::kit::lineMetrics(PillLayout::label).height);
        EXPECT_EQ(view.sizeHint(), QSize(int(std::ceil(g.size.width)), int(std::ceil(g.size.height))));
        view.resize(view.sizeHint());
        const QImage image = testsupport::render(view);
        EXPECT_TRUE(testsupport::looksLike(image, {g.dot.maxX() + 5, g.middleY}, surface, 3));
        EXPECT_TRUE(testsupport::looksLike(image, {g.dot.midX(), g.middleY}, PillLayout::dotColor(phase)));
        EXPECT_TRUE(testsupport::looksLike(image, {g.barsX + 1, g.middleY + 5}, velto::over(PillLayout::barColor(phase), surface)));
        EXPECT_TRUE(testsupport::looksLike(image, {g.barsX + 6 * 4 + 1, g.middleY + 3}, surface, 3)) << "a 2-point stub";
        EXPECT_LT(testsupport::probe(image, {g.size.width / 2, g.size.height - 2}).lightness(),
                  velto::kit::color(VeltoStyle::bg0).lightness())
            << "the shadow falls below the capsule";
    }
    EXPECT_EQ(PillLayout::dotColor(OverlayPhase::recording), PillLayout::live);
    EXPECT_EQ(PillLayout::dotColor(OverlayPhase::transcribing), PillLayout::violet);
    EXPECT_EQ(PillLayout::barColor(OverlayPhase::transcribing), PillLayout::textSecondary);
}

TEST(PillView, BreathesAndMovesItsBarsOnlyWhileShownAndRecording) {
    testsupport::IndicatorFixture f;
    velto::OverlayPill pill(f.context);
    pill.showRecording();
    auto& view = *static_cast<velto::PillView*>(pill.panel()->view());
    f.timers.advance(350ms);
    EXPECT_NEAR(view.pulse(), 0.5, 0.06) << "half way through a 0.7 s breath";
    f.timers.advance(350ms);
    EXPECT_NEAR(view.pulse(), 1, 0.01);
    EXPECT_NEAR(PillLayout::dotScale(1), 0.78, 1e-12);

    pill.update(0.5f);
    f.timers.advance(48ms);
    EXPECT_GT(view.barHeight(6), 2);
    EXPECT_LT(view.barHeight(6), 11.2) << "moving over 0.08 s";
    f.timers.advance(48ms);
    EXPECT_NEAR(view.barHeight(6), 11.2, 1e-5);

    pill.showTranscribing();
    EXPECT_EQ(view.pulse(), 0);
    f.timers.advance(100ms);
    EXPECT_EQ(f.timers.pendingCount(), 0u) << "no breathing while transcribing";
    pill.hide();
    pill.update(1);
    EXPECT_EQ(view.barHeight(6), 14) << "hidden: at once";
}
