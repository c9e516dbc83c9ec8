#include <gtest/gtest.h>

#include <string>

#include "IndicatorFixture.h"
#include "support/qt/UiHarness.h"
#include "velto/core/indicators/GhostLayout.h"
#include "velto/ui/indicators/GhostView.h"
#include "velto/ui/indicators/OverlayInlineGhost.h"
#include "velto/ui/indicators/OverlayPanel.h"
#include "velto/ui/kit/Paint.h"

using namespace std::chrono_literals;
using velto::GhostLayout;
using velto::OverlayInlineGhost;
using velto::OverlayPhase;
using velto::Point;
using velto::Rgba;

namespace {

// The panel's top-left corner (y up).
Point topLeft(const OverlayInlineGhost& ghost) {
    const auto frame = ghost.panel()->frame();
    return {frame.x, frame.maxY()};
}

}  // namespace

TEST(GhostLayout, TextsKeepTheLast42Characters) {
    const std::string fortyTwo = "abcdefghij abcdefghij abcdefghij abcdefgh\u00e9";
    struct Case {
        OverlayPhase phase;
        std::string partial;
        std::string shown;
    } cases[] = {
        {OverlayPhase::recording, "", "\u2026"},
        {OverlayPhase::hidden, "", "\u2026"},
        {OverlayPhase::transcribing, "", "Finalizing\u2026"},
        {OverlayPhase::transcribing, "kept words", "kept words"},
        {OverlayPhase::recording, fortyTwo, fortyTwo},
        {OverlayPhase::recording, "X" + fortyTwo, "\u2026" + fortyTwo},
        {OverlayPhase::recording, "\U0001F44B\U0001F3FD" + fortyTwo, "\u2026" + fortyTwo},
    };
    for (const auto& c : cases) EXPECT_EQ(GhostLayout::displayText(c.phase, c.partial), c.shown) << c.partial;
    EXPECT_EQ(GhostLayout::textColor(""), GhostLayout::textSecondary);
    EXPECT_EQ(GhostLayout::textColor("a"), GhostLayout::textPrimary);
    EXPECT_EQ(GhostLayout::dotColor(OverlayPhase::recording), GhostLayout::live);
    EXPECT_EQ(GhostLayout::dotColor(OverlayPhase::transcribing), GhostLayout::violet);
    EXPECT_EQ(GhostLayout::dotColor(OverlayPhase::hidden), GhostLayout::violet);
}

TEST(OverlayInlineGhost, HangsBelowTheCaretAndFallsBackToThePointer) {
    testsupport::IndicatorFixture f;
    OverlayInlineGhost ghost(f.context);
    f.caret = Point{300, 500};
    ghost.showRecording();
    EXPECT_EQ(topLeft(ghost), (Point{300, 496})) << "4 points below the caret";
    EXPECT_FALSE(ghost.state().usingFallback());
    EXPECT_TRUE(ghost.panel()->isVisible());

    f.caret.reset();
    f.screens.pointer = {2000, 300};
    f.timers.advance(200ms);
    EXPECT_EQ(topLeft(ghost), (Point{2000, 296})) << "under the pointer";
    EXPECT_TRUE(ghost.state().usingFallback());

    f.caret = Point{700, 10};
    f.timers.advance(200ms);
    EXPECT_FALSE(ghost.state().usingFallback()) << "the next tick that finds a caret restores it";
    EXPECT_EQ(ghost.panel()->frame().x, 700);
    EXPECT_EQ(ghost.panel()->frame().y, 8) << "lifted to 8 points above the visible frame's bottom";

    f.caret = Point{1435, 500};
    ghost.updatePartial("a longer line of words");
    EXPECT_EQ(ghost.panel()->frame().maxX(), 1440 - 8) << "kept inside the caret's screen";

    const int queries = f.caretQueries;
    ghost.showTranscribing();
    f.timers.advance(1s);
    EXPECT_EQ(f.caretQueries, queries) << "no longer following";
    f.caret = Point{400, 400};
    ghost.updatePartial("late");
    EXPECT_EQ(topLeft(ghost).x, 400) << "a partial re-anchors once";

    ghost.update(1);
    ghost.adoptSessionStart(f.now() - 5s);
    EXPECT_EQ(topLeft(ghost).x, 400);
    ghost.hide();
    f.timers.advance(200ms);
    EXPECT_EQ(f.timers.pendingCount(), 0u);
    f.caret = Point{600, 400};
    ghost.updatePartial("while hidden");
    EXPECT_EQ(topLeft(ghost).x, 600) << "moved while ordered out";
    EXPECT_FALSE(ghost.panel()->isVisible());
    EXPECT_EQ(ghost.state().partialText(), "while hidden");

    f.caret.reset();
    ghost.showRecording();
    EXPECT_EQ(ghost.state().partialText(), "");
    EXPECT_TRUE(ghost.state().usingFallback());
    EXPECT_TRUE(ghost.isFollowing());
}

TEST(GhostView, DimsItsDotWithoutACaretAndItsTextWhenEmpty) {
    velto::GhostState state;
    velto::GhostView view(state);
    state.setPhase(OverlayPhase::recording);
    const Rgba card = velto::over(GhostLayout::surface, velto::VeltoStyle::bg0);
    for (bool fallback : {false, true}) {
        SCOPED_TRACE(fallback);
        state.setUsingFallback(fallback);
        view.resize(view.sizeHint());
        const auto g = view.geometry();
        const QImage image = testsupport::render(view);
        EXPECT_TRUE(testsupport::looksLike(image, {g.card.x + 4, g.card.y + g.card.height / 2}, card, 3));
        EXPECT_TRUE(testsupport::looksLike(image, {g.dot.midX(), g.dot.y + g.dot.height / 2},
                                           velto::over(GhostLayout::live.opacity(fallback ? 0.5 : 0.95), card), 6));
    }
    EXPECT_EQ(view.text(), "\u2026");
    state.setPartialText(std::string(300, 'w'));
    EXPECT_TRUE(view.text().starts_with("\u2026"));
    EXPECT_LE(view.geometry().card.width, 280 + 6 + 8 + 2 * 10 + 1e-9) << "the text takes at most 280 points";
}
