#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "IndicatorFixture.h"
#include "support/qt/UiHarness.h"
#include "velto/core/indicators/SonicOrbLayout.h"
#include "velto/ui/indicators/OverlayPanel.h"
#include "velto/ui/indicators/OverlaySonicOrb.h"
#include "velto/ui/indicators/SonicOrbView.h"
#include "velto/ui/kit/Paint.h"

using namespace std::chrono_literals;
using velto::OverlayPhase;
using velto::OverlaySonicOrb;
using velto::SonicOrbLayout;
using velto::SonicOrbState;

namespace {
constexpr std::chrono::system_clock::time_point referenceDate{SonicOrbLayout::referenceDate};

// The smallest and largest distance of a ring's points from the canvas centre.
std::pair<double, double> radiusRange(float pulse, const SonicOrbLayout::Ring& ring, double seconds) {
    double low = 1e9, high = 0;
    for (const auto& p : SonicOrbLayout::ringPoints({40, 40}, pulse, ring, seconds)) {
        const double r = std::hypot(p.x - 20, p.y - 20);
        low = std::min(low, r);
        high = std::max(high, r);
    }
    return {low, high};
}
}  // namespace

TEST(SonicOrbLayout, PulseIsAMovingAverageOfTheScaledLevel) {
    EXPECT_FLOAT_EQ(SonicOrbLayout::smoothedPulse(0.4f, 1), 0.58f);
    EXPECT_FLOAT_EQ(SonicOrbLayout::smoothedPulse(0.4f, 0), 0.28f);
    float quiet = 0.4f, loud = 0.4f;
    for (int i = 0; i < 40; ++i) {
        quiet = SonicOrbLayout::smoothedPulse(quiet, 0);
        loud = SonicOrbLayout::smoothedPulse(loud, 2.0f / 3);
    }
    EXPECT_LT(quiet, 1e-6f);
    EXPECT_NEAR(loud, 1, 1e-5);
}

TEST(SonicOrbLayout, RingsRippleAroundTheCentreWithThePulse) {
    const auto& [first, second] = SonicOrbLayout::rings;
    const auto start = SonicOrbLayout::ringPoints({40, 40}, 0.4f, first, 0);
    EXPECT_EQ(start.size(), 101u);
    EXPECT_NEAR(start[0].x, 31, 1e-9);
    EXPECT_NEAR(start[0].y, 20, 1e-9);
    EXPECT_NEAR(start[100].x, start[0].x, 1e-9) << "closed";
    EXPECT_NEAR(start[100].y, start[0].y, 1e-9);

    // A quarter wave later ring 1 starts at its widest; ring 2 turns the other way, a little slower.
    const auto quarter = SonicOrbLayout::ringPoints({40, 40}, 1, first, 1 / (4 * 1.2));
    EXPECT_NEAR(quarter[0].x, 20 + 11 + 3.675, 1e-9);
    const auto back = SonicOrbLayout::ringPoints({40, 40}, 1, second, 1 / (4 * 0.9 * 1.2));
    EXPECT_NEAR(back[0].x, 20 + 11 - 2.1, 1e-9);

    const auto [low1, high1] = radiusRange(1, first, 123.4);
    EXPECT_NEAR(low1, 11 - 3.675, 0.05);
    EXPECT_NEAR(high1, 11 + 3.675, 0.05);
    const auto [low2, high2] = radiusRange(0, second, 123.4);
    EXPECT_NEAR(low2, 11 - 1, 0.05) << "k = 0.5 at silence";
    EXPECT_NEAR(high2, 11 + 1, 0.05);

    EXPECT_EQ(SonicOrbLayout::timelineSeconds(referenceDate + 86400s), 86400);
    EXPECT_EQ(SonicOrbLayout::origin({1440, -180, 1920, 1080}, {56, 56}), (velto::Point{3360 - 56 - 24, -180 + 24}));
}

TEST(OverlaySonicOrb, OperationsInEveryPhase) {
    testsupport::IndicatorFixture f;
    OverlaySonicOrb orb(f.context);
    orb.update(1);
    EXPECT_FLOAT_EQ(orb.state().pulse(), 0.58f) << "levels enter while hidden";
    orb.showRecording();
    EXPECT_EQ(orb.state().phase(), OverlayPhase::recording);
    EXPECT_EQ(orb.state().pulse(), 0.4f);
    orb.update(0);
    orb.updatePartial("words");
    orb.adoptSessionStart(f.now() - 5s);
    orb.showTranscribing();
    EXPECT_EQ(orb.state().phase(), OverlayPhase::transcribing);
    EXPECT_FLOAT_EQ(orb.state().pulse(), 0.28f) << "kept while transcribing";
    orb.hide();
    EXPECT_EQ(orb.state().phase(), OverlayPhase::hidden);
    f.timers.advance(200ms);
    EXPECT_FALSE(orb.panel()->isVisible());
    EXPECT_EQ(f.timers.pendingCount(), 0u) << "no timeline while hidden";
}

TEST(OverlaySonicOrb, ShowsInTheBottomRightCornerOfThePointersScreenAndGrowsIn) {
    testsupport::IndicatorFixture f;
    OverlaySonicOrb orb(f.context);
    f.screens.pointer = {2000, 0};
    orb.showRecording();
    EXPECT_EQ(orb.panel()->frame(), (velto::Rect{3360 - 56 - 24, -180 + 24, 56, 56}));

    auto& view = *static_cast<velto::SonicOrbView*>(orb.panel()->view());
    EXPECT_EQ(view.scale(), 0.9);
    EXPECT_EQ(view.opacity(), 0);
    EXPECT_TRUE(view.isRunningTimeline());
    const double seconds = view.timelineSeconds();
    f.timers.advance(100ms);
    EXPECT_GT(view.opacity(), 0.5) << "ease-out";
    EXPECT_NEAR(view.timelineSeconds(), seconds + 0.096, 1e-6) << "a frame every 16 ms";
    f.timers.advance(120ms);
    EXPECT_EQ(view.scale(), 1);
    EXPECT_EQ(view.opacity(), 1);

    orb.showTranscribing();
    f.timers.advance(220ms);
    EXPECT_EQ(view.scale(), 0.9);

    orb.hide();
    f.screens.pointer = {100, 100};
    f.timers.advance(200ms);
    orb.showRecording();
    EXPECT_EQ(orb.panel()->frame(), (velto::Rect{1440 - 56 - 24, 24, 56, 56}));
}

TEST(SonicOrbView, PaintsTheDiscAndRingsOnlyWhenNotHidden) {
    testsupport::IndicatorFixture f;
    f.epoch = referenceDate;
    SonicOrbState state;
    velto::SonicOrbView view(state, f.context.animator, f.context.clock);
    view.resize(view.sizeHint());
    const velto::Rgba surface = velto::over(SonicOrbLayout::surface.opacity(SonicOrbLayout::surfaceOpacity), velto::VeltoStyle::bg0);
    // At the reference date both rings pass the point 11 right of the centre.
    const QPointF centre(28, 28), ring(28 + 11, 28), nearEdge(28, 28 - 18.5);
    EXPECT_TRUE(testsupport::looksLike(testsupport::render(view), centre, velto::VeltoStyle::bg0)) << "hidden: transparent";

    state.setPhase(OverlayPhase::recording);
    QImage image = testsupport::render(view);
    EXPECT_TRUE(testsupport::looksLike(image, centre, surface, 3));
    EXPECT_TRUE(testsupport::looksLike(image, nearEdge, surface, 3));
    EXPECT_GT(testsupport::probe(image, ring).lightness(), velto::kit::color(surface).lightness() + 60);

    state.setPhase(OverlayPhase::transcribing);
    image = testsupport::render(view);
    EXPECT_TRUE(testsupport::looksLike(image, centre, surface, 3));
    EXPECT_FALSE(testsupport::looksLike(image, nearEdge, surface, 3)) << "shrunk to 0.9, the disc ends 18 points out";
}
