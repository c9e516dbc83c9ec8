#include <gtest/gtest.h>

#include <string>

#include "IndicatorFixture.h"
#include "support/qt/UiHarness.h"
#include "velto/core/indicators/OverlayChrome.h"
#include "velto/core/indicators/TranscriptBarLayout.h"
#include "velto/ui/indicators/OverlayPanel.h"
#include "velto/ui/indicators/OverlayTranscriptBar.h"
#include "velto/ui/indicators/TranscriptBarView.h"
#include "velto/ui/kit/Paint.h"

using namespace std::chrono_literals;
using velto::OverlayPhase;
using velto::OverlayTranscriptBar;
using velto::Rgba;
using velto::TranscriptBarLayout;

namespace {
velto::TranscriptBarView& viewOf(const OverlayTranscriptBar& bar) {
    return *static_cast<velto::TranscriptBarView*>(bar.panel()->view());
}
}  // namespace

TEST(TranscriptBarLayout, WidthLevelAndTexts) {
    struct Width {
        double visible, bar;
    } widths[] = {{1440, 864}, {1920, 920}, {800, 560}, {400, 560}};
    for (const auto& w : widths) EXPECT_EQ(TranscriptBarLayout::barWidth(w.visible), w.bar) << w.visible;
    EXPECT_EQ(TranscriptBarLayout::frame({1440, -180, 1920, 1080}), (velto::Rect{2400 - 460, -180 + 56, 920, 64}));
    EXPECT_EQ(TranscriptBarLayout::frame({0, 0, 400, 300}).x, 200 - 280) << "no clamp: it sticks out";

    struct Level {
        float input, stored;
        double scale;
    } levels[] = {{0.5f, 0.75f, 1.25}, {2.0f / 3, 1, 1.4}, {3, 1, 1.4}, {0, 0, 0.8}};
    for (const auto& l : levels) {
        EXPECT_FLOAT_EQ(TranscriptBarLayout::scaledLevel(l.input), l.stored) << l.input;
        EXPECT_DOUBLE_EQ(TranscriptBarLayout::dotScale(OverlayPhase::recording, TranscriptBarLayout::scaledLevel(l.input)), l.scale);
        EXPECT_EQ(TranscriptBarLayout::dotScale(OverlayPhase::transcribing, l.stored), 1);
        EXPECT_EQ(TranscriptBarLayout::dotScale(OverlayPhase::hidden, l.stored), 1);
    }

    struct Case {
        OverlayPhase phase;
        const char* partial;
        const char* text;
        const char* caption;
        Rgba dot;
    } cases[] = {
        {OverlayPhase::recording, "", "Listening\u2026", "LISTENING", TranscriptBarLayout::live},
        {OverlayPhase::recording, "words", "words", "LISTENING", TranscriptBarLayout::live},
        {OverlayPhase::transcribing, "", "Finalizing\u2026", "TRANSCRIBING", TranscriptBarLayout::violet},
        {OverlayPhase::transcribing, "words", "words", "TRANSCRIBING", TranscriptBarLayout::violet},
        {OverlayPhase::hidden, "", "Listening\u2026", "LISTENING", velto::OverlayChrome::standardGrey},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TranscriptBarLayout::transcriptText(c.phase, c.partial), c.text);
        EXPECT_STREQ(TranscriptBarLayout::captionText(c.phase), c.caption);
        EXPECT_EQ(TranscriptBarLayout::dotColor(c.phase), c.dot);
    }
}

TEST(OverlayTranscriptBar, SizesToItsScreenAndKeepsTheNewestWordsOnTwoLines) {
    testsupport::IndicatorFixture f;
    OverlayTranscriptBar bar(f.context);
    bar.hide();
    EXPECT_FALSE(bar.panel()) << "a hide before any show changes only the phase";
    bar.update(0.5f);
    EXPECT_FLOAT_EQ(bar.state().level(), 0.75f) << "stored while hidden";

    f.screens.pointer = {2000, 0};
    bar.showRecording();
    EXPECT_EQ(bar.state().level(), 0);
    EXPECT_EQ(bar.panel()->frame(), (velto::Rect{2400 - 460, -180 + 56, 920, 64}));
    auto& view = viewOf(bar);
    EXPECT_EQ(view.lines(), std::vector<std::string>{"Listening\u2026"});

    bar.update(0.5f);
    f.timers.advance(140ms);
    EXPECT_DOUBLE_EQ(view.dotScale(), 1.25);

    std::string long_;
    for (int i = 0; i < 60; ++i) long_ += "word" + std::to_string(i) + " ";
    long_ += "newest";
    bar.updatePartial(long_);
    f.timers.advance(100ms);
    ASSERT_EQ(view.lines().size(), 2u);
    EXPECT_TRUE(view.lines()[0].starts_with("\u2026"));
    EXPECT_TRUE(view.lines()[1].ends_with("newest"));
    EXPECT_EQ(bar.panel()->frame().width, 920) << "the bar does not grow";

    bar.showTranscribing();
    EXPECT_EQ(bar.state().level(), 0);
    EXPECT_EQ(view.dotScale(), 1);
    EXPECT_STREQ(view.caption(), "TRANSCRIBING");
    bar.updatePartial("final words");
    EXPECT_EQ(view.lines(), std::vector<std::string>{"final words"});
    bar.update(1);
    EXPECT_EQ(view.dotScale(), 1) << "stored, not shown";

    bar.adoptSessionStart(f.now() - 5s);
    bar.hide();
    EXPECT_STREQ(view.caption(), "LISTENING");
    f.timers.advance(200ms);
    EXPECT_FALSE(bar.panel()->isVisible());
    EXPECT_EQ(f.timers.pendingCount(), 0u) << "no timer";

    f.screens.pointer = {100, 100};
    bar.showRecording();
    EXPECT_EQ(bar.panel()->frame(), (velto::Rect{720 - 432, 56, 864, 64}));
    EXPECT_EQ(bar.state().partialText(), "");
}

TEST(TranscriptBarView, PaintsTheBarAndItsDotInEachPhase) {
    testsupport::IndicatorFixture f;
    velto::TranscriptBarState state;
    velto::TranscriptBarView view(state, f.context.animator);
    view.resize(720, 64);
    const Rgba surface = velto::over(TranscriptBarLayout::surface.opacity(TranscriptBarLayout::surfaceOpacity), velto::VeltoStyle::bg0);
    for (auto phase : {OverlayPhase::recording, OverlayPhase::transcribing, OverlayPhase::hidden}) {
        SCOPED_TRACE(int(phase));
        state.setPhase(phase);
        const auto g = view.geometry();
        const QImage image = testsupport::render(view);
        EXPECT_TRUE(testsupport::looksLike(image, {g.card.x + 6, g.middleY}, surface, 3));
        EXPECT_TRUE(
            testsupport::looksLike(image, {g.dot.midX(), g.middleY}, velto::over(TranscriptBarLayout::dotColor(phase), surface), 6));
        EXPECT_TRUE(testsupport::looksLike(image, {g.card.maxX() - 6, g.middleY}, surface, 3)) << "the bar fills the width";
    }
}
