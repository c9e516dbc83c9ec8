#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "IndicatorFixture.h"
#include "support/qt/UiHarness.h"
#include "velto/core/indicators/CornerHUDLayout.h"
#include "velto/core/indicators/ElapsedTime.h"
#include "velto/core/indicators/OverlayChrome.h"
#include "velto/ui/indicators/CornerHUDView.h"
#include "velto/ui/indicators/OverlayCornerHUD.h"
#include "velto/ui/indicators/OverlayPanel.h"
#include "velto/ui/kit/Paint.h"

using namespace std::chrono_literals;
using velto::CornerHUDLayout;
using velto::OverlayCornerHUD;
using velto::OverlayPhase;
using velto::Rgba;

namespace {

velto::CornerHUDView& viewOf(const OverlayCornerHUD& hud) {
    return *static_cast<velto::CornerHUDView*>(hud.panel()->view());
}

// The panel's top-right corner sits 16 points in from the visible frame's.
void expectPinned(const OverlayCornerHUD& hud, const velto::Rect& visible) {
    const auto frame = hud.panel()->frame();
    EXPECT_EQ(frame.maxX(), visible.maxX() - 16);
    EXPECT_EQ(frame.maxY(), visible.maxY() - 16);
}

}  // namespace

TEST(CornerHUDLayout, TextsAndElapsedTime) {
    struct Case {
        OverlayPhase phase;
        const char* partial;
        const char* shown;
    } cases[] = {
        {OverlayPhase::hidden, "words", ""},
        {OverlayPhase::transcribing, "words", "Transcribing\u2026"},
        {OverlayPhase::recording, "", "Speak now\u2026"},
        {OverlayPhase::recording, "words so far", "words so far"},
    };
    for (const auto& c : cases) EXPECT_EQ(CornerHUDLayout::displayText(c.phase, c.partial), c.shown) << c.partial << int(c.phase);

    struct Time {
        double seconds;
        const char* text;
    } times[] = {{0, "0.0s"}, {0.04, "0.0s"}, {12.3, "12.3s"}, {65.04, "65.0s"}, {-1, "0.0s"}};
    for (const auto& t : times) EXPECT_EQ(velto::secondsWithTenths(t.seconds), t.text) << t.seconds;
    EXPECT_EQ(CornerHUDLayout::origin({1440, -180, 1920, 1080}, {220, 80}), (velto::Point{3360 - 220 - 16, 900 - 80 - 16}));
}

TEST(OverlayCornerHUD, CountsInTenthsFreezesWhileTranscribingAndStartsAgainAtZero) {
    testsupport::IndicatorFixture f;
    OverlayCornerHUD hud(f.context);
    hud.showRecording();
    auto& view = viewOf(hud);
    EXPECT_EQ(view.timerText(), "0.0s");
    EXPECT_EQ(view.preview(), "Speak now\u2026");
    f.timers.advance(100ms);
    EXPECT_EQ(view.timerText(), "0.1s");
    f.timers.advance(64900ms);
    EXPECT_EQ(view.timerText(), "65.0s") << "no minutes";

    hud.update(1);
    EXPECT_EQ(view.timerText(), "65.0s");

    hud.showTranscribing();
    EXPECT_FALSE(hud.isCounting());
    f.timers.advance(1s);
    EXPECT_EQ(view.timerText(), "65.0s") << "frozen";
    EXPECT_EQ(view.preview(), "Transcribing\u2026");

    hud.hide();
    EXPECT_EQ(hud.state().duration(), 65) << "kept while hidden";
    hud.adoptSessionStart(f.now() - 10s);
    EXPECT_FALSE(hud.isCounting()) << "nothing while hidden";
    f.timers.advance(200ms);
    EXPECT_FALSE(hud.panel()->isVisible());
    EXPECT_EQ(f.timers.pendingCount(), 0u);

    hud.updatePartial("old");
    hud.showRecording();
    EXPECT_EQ(view.timerText(), "0.0s");
    EXPECT_EQ(view.preview(), "Speak now\u2026");
    // Started at 10:00:00 and told of 09:59:55: 5.0s at once, then on from there.
    hud.adoptSessionStart(f.now() - 5s);
    EXPECT_EQ(view.timerText(), "5.0s");
    f.timers.advance(300ms);
    EXPECT_EQ(view.timerText(), "5.3s");
}

TEST(OverlayCornerHUD, PinsToTheCornerOfThePointersScreenAndGrowsToTheLeft) {
    testsupport::IndicatorFixture f;
    OverlayCornerHUD hud(f.context);
    f.screens.pointer = {2000, 0};
    hud.showRecording();
    const velto::Rect side = f.screens.all[1].visibleFrame, main = f.screens.all[0].visibleFrame;
    expectPinned(hud, side);
    const double narrow = hud.panel()->frame().width;

    hud.updatePartial("a long partial transcript that is much wider than the card allows for its preview");
    expectPinned(hud, side);
    EXPECT_GT(hud.panel()->frame().width, narrow) << "grown to the left";
    auto& view = viewOf(hud);
    EXPECT_TRUE(view.preview().starts_with("\u2026"));
    EXPECT_TRUE(view.preview().ends_with("for its preview"));
    EXPECT_LE(view.geometry().card.width, 180 + 2 * 14 + 1e-9);

    f.screens.pointer = {100, 100};
    hud.updatePartial("now here");
    expectPinned(hud, main);

    hud.showTranscribing();
    hud.updatePartial("late words");
    EXPECT_EQ(view.preview(), "Transcribing\u2026") << "stored, not shown";
    EXPECT_EQ(hud.state().partialText(), "late words");
    expectPinned(hud, main);

    f.screens.mainIndex.reset();
    f.screens.pointer = {-5000, 0};
    const auto before = hud.panel()->frame();
    hud.updatePartial("nowhere");
    EXPECT_EQ(hud.panel()->frame().x, before.x) << "no screen: left where it was";
}

TEST(CornerHUDView, PaintsTheCardWithItsDotInEachPhaseAndNothingWhenHidden) {
    testsupport::IndicatorFixture f;
    const Rgba surface = velto::over(CornerHUDLayout::surface.opacity(CornerHUDLayout::surfaceOpacity), velto::VeltoStyle::bg0);
    struct Case {
        OverlayPhase phase;
        std::optional<Rgba> dot;  // nothing: no card
    } cases[] = {{OverlayPhase::recording, CornerHUDLayout::live},
                 {OverlayPhase::transcribing, velto::OverlayChrome::standardGrey},
                 {OverlayPhase::hidden, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.phase));
        // As its look builds it: the phase is set first.
        velto::CornerHUDState state;
        state.setPhase(c.phase);
        velto::CornerHUDView view(state, f.context.animator);
        view.resize(view.sizeHint());
        const auto g = view.geometry();
        const QImage image = testsupport::render(view);
        const QPointF inCard(g.card.x + 4, g.card.y + g.card.height / 2), dot(g.dot.midX(), g.dot.y + g.dot.height / 2);
        EXPECT_TRUE(testsupport::looksLike(image, inCard, c.dot ? surface : velto::VeltoStyle::bg0, 3));
        if (c.dot) {
            EXPECT_TRUE(testsupport::looksLike(image, dot, velto::over(*c.dot, surface), 6));
        }
    }
}

TEST(OverlayCornerHUD, SlidesDownIntoPlaceWhenShownAgainAndBlinksWhileRecording) {
    testsupport::IndicatorFixture f;
    OverlayCornerHUD hud(f.context);
    hud.showRecording();
    auto& view = viewOf(hud);
    EXPECT_EQ(view.appearance(), 1) << "the first show starts in place";
    f.timers.advance(375ms);
    EXPECT_NEAR(view.blink(), 0.5, 0.1) << "half way to 40 %";
    hud.showTranscribing();
    EXPECT_EQ(view.blink(), 0);

    hud.hide();
    f.timers.advance(90ms);
    EXPECT_GT(view.appearance(), 0);
    EXPECT_LT(view.appearance(), 1) << "rising and fading";
    f.timers.advance(200ms);
    hud.showRecording();
    EXPECT_EQ(view.appearance(), 0);
    f.timers.advance(200ms);
    EXPECT_EQ(view.appearance(), 1);
}
