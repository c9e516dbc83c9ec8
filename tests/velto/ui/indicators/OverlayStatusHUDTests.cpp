#include <gtest/gtest.h>

#include <string>

#include "IndicatorFixture.h"
#include "support/qt/UiHarness.h"
#include "velto/core/EnginePreference.h"
#include "velto/core/indicators/OverlayChrome.h"
#include "velto/core/indicators/StatusHUDLayout.h"
#include "velto/ui/indicators/HUDView.h"
#include "velto/ui/indicators/OverlayPanel.h"
#include "velto/ui/indicators/OverlayStatusHUD.h"
#include "velto/ui/kit/Paint.h"

using namespace std::chrono_literals;
using velto::OverlayPhase;
using velto::OverlayStatusHUD;
using velto::Rgba;
using velto::StatusHUDLayout;
using Element = StatusHUDLayout::Element;

namespace {
velto::HUDView& viewOf(const OverlayStatusHUD& hud) {
    return *static_cast<velto::HUDView*>(hud.panel()->view());
}
}  // namespace

TEST(StatusHUDLayout, TimesPartialsLevelsAndWidths) {
    struct Time {
        double seconds;
        const char* text;
    } times[] = {{0, "0:00"}, {59.9, "0:59"}, {60, "1:00"}, {3725, "62:05"}, {4500, "75:00"}};
    for (const auto& t : times) EXPECT_EQ(StatusHUDLayout::formatTime(t.seconds), t.text) << t.seconds;

    const std::string hundred = std::string(20, 'a') + std::string(80, 'b');
    struct Partial {
        OverlayPhase phase;
        std::string partial;
        std::string shown;
        Rgba color;
    } partials[] = {
        {OverlayPhase::recording, "hello", "\u2026hello", StatusHUDLayout::text0},
        {OverlayPhase::recording, hundred, "\u2026" + std::string(80, 'b'), StatusHUDLayout::text0},
        {OverlayPhase::recording, "", "Listening\u2026", StatusHUDLayout::text1},
        {OverlayPhase::hidden, "", "Listening\u2026", StatusHUDLayout::text1},
        {OverlayPhase::transcribing, "", "Finalizing\u2026", StatusHUDLayout::text1},
    };
    for (const auto& p : partials) {
        const auto value = StatusHUDLayout::partialPreview(p.phase, p.partial);
        EXPECT_EQ(value.text, p.shown);
        EXPECT_EQ(value.color, p.color);
    }

    EXPECT_FLOAT_EQ(StatusHUDLayout::scaledLevel(0.5f), 0.75f);
    EXPECT_FLOAT_EQ(StatusHUDLayout::scaledLevel(2.0f / 3), 1);
    EXPECT_FLOAT_EQ(StatusHUDLayout::scaledLevel(5), 1);
    struct Lamp {
        OverlayPhase phase;
        Rgba color;
        const char* code;
    } lamps[] = {{OverlayPhase::recording, StatusHUDLayout::live, "REC"},
                 {OverlayPhase::transcribing, StatusHUDLayout::violet, "WAIT"},
                 {OverlayPhase::hidden, velto::OverlayChrome::standardGrey, "IDLE"}};
    for (const auto& l : lamps) {
        EXPECT_EQ(StatusHUDLayout::lampColor(l.phase), l.color);
        EXPECT_STREQ(StatusHUDLayout::codeText(l.phase), l.code);
    }

    struct Width {
        double visible, strip;
    } widths[] = {{800, 560}, {1200, 660}, {1600, 720}};
    for (const auto& w : widths) EXPECT_DOUBLE_EQ(StatusHUDLayout::stripWidth(w.visible), w.strip) << w.visible;
    EXPECT_EQ(StatusHUDLayout::frame({0, 0, 1440, 875}), (velto::Rect{720 - 360, 875 - 44 - 12, 720, 44}));
}

TEST(StatusHUDLayout, ElevenElementsWithTheLevelAtLeast90Wide) {
    const StatusHUDLayout::ContentWidths content{40, 90, 30, 30};
    for (double width : {560.0, 720.0}) {
        SCOPED_TRACE(width);
        const auto row = StatusHUDLayout::row(width, content);
        const Element order[] = {Element::phase, Element::divider, Element::engine, Element::divider, Element::language, Element::divider,
                                 Element::level, Element::divider, Element::time,   Element::divider, Element::partial};
        for (std::size_t i = 0; i < row.size(); ++i) {
            EXPECT_EQ(row[i].element, order[i]) << i;
            if (i > 0) {
                EXPECT_DOUBLE_EQ(row[i].x, row[i - 1].x + row[i - 1].width);
            }
            if (row[i].element == Element::divider) {
                EXPECT_EQ(row[i].width, 1);
            }
        }
        EXPECT_EQ(row[0].x, 10) << "outer padding 6 and row padding 4";
        EXPECT_EQ(row[2].width, 90 + 20);
        EXPECT_GE(row[6].width, 90);
        EXPECT_DOUBLE_EQ(row[10].x + row[10].width, width - 10) << "the partial grows into what is left";
    }
}

TEST(OverlayStatusHUD, ShowsTheEngineLevelTimeAndPartialThroughASession) {
    testsupport::IndicatorFixture f;
    OverlayStatusHUD hud(f.context);
    hud.adoptSessionStart(f.now() - 5s);
    EXPECT_FALSE(hud.isCounting()) << "nothing while hidden";
    EXPECT_EQ(hud.state().engineName(), "On-device (PocketSphinx)");

    f.defaults.setString(velto::enginePreferenceKey, "parakeet-tdt-v3");
    f.screens.pointer = {2000, 0};
    hud.showRecording();
    EXPECT_EQ(hud.state().engineName(), "Parakeet TDT v3");
    EXPECT_EQ(hud.panel()->frame(), (velto::Rect{2400 - 360, 900 - 44 - 12, 720, 44}));
    auto& view = viewOf(hud);
    EXPECT_EQ(view.timeText(), "0:00");
    EXPECT_EQ(view.partialText(), "Listening\u2026");

    f.defaults.setString(velto::enginePreferenceKey, "parakeet-streaming");
    hud.update(0.5f);
    f.timers.advance(61s);
    EXPECT_EQ(view.timeText(), "1:01");
    EXPECT_EQ(hud.state().engineName(), "Parakeet TDT v3") << "read again only at the next show";
    const double barWidth = view.row()[6].width - 20;
    EXPECT_NEAR(view.fillWidth(), barWidth * 0.75, 1e-9);

    hud.updatePartial("hello");
    EXPECT_EQ(view.partialText(), "\u2026hello");
    hud.showTranscribing();
    f.timers.advance(80ms);
    EXPECT_EQ(view.fillWidth(), 0) << "the level resets";
    f.timers.advance(5s);
    EXPECT_EQ(view.timeText(), "1:01") << "frozen";

    hud.hide();
    EXPECT_EQ(hud.state().phase(), OverlayPhase::hidden);
    EXPECT_EQ(view.partialText(), "\u2026hello") << "the values keep what they showed";
    f.timers.advance(200ms);
    EXPECT_FALSE(hud.panel()->isVisible());
    EXPECT_EQ(f.timers.pendingCount(), 0u);

    f.screens.pointer = {100, 100};
    hud.showRecording();
    EXPECT_EQ(hud.state().engineName(), "Parakeet Streaming");
    EXPECT_EQ(hud.panel()->frame(), (velto::Rect{720 - 360, 875 - 56, 720, 44}));
    hud.adoptSessionStart(f.now() - 125s);
    EXPECT_EQ(view.timeText(), "2:05");
    f.timers.advance(1s);
    EXPECT_EQ(view.timeText(), "2:06");
}

TEST(HUDView, PaintsTheStripLampAndLevelInEachPhase) {
    testsupport::IndicatorFixture f;
    velto::HUDState state;
    velto::HUDView view(state, f.context.animator);
    view.resize(640, 44);
    state.setLevel(1);
    const Rgba surface = velto::over(StatusHUDLayout::surface.opacity(StatusHUDLayout::surfaceOpacity), velto::VeltoStyle::bg0);
    const double middle = 22;
    for (auto phase : {OverlayPhase::recording, OverlayPhase::transcribing, OverlayPhase::hidden}) {
        SCOPED_TRACE(int(phase));
        state.setPhase(phase);
        const auto& row = view.row();
        const QImage image = testsupport::render(view);
        EXPECT_TRUE(testsupport::looksLike(image, {row[0].x + 3, middle}, surface, 3));
        EXPECT_TRUE(
            testsupport::looksLike(image, {row[0].x + 10 + 3.5, middle}, velto::over(StatusHUDLayout::lampColor(phase), surface), 6));
        EXPECT_TRUE(testsupport::looksLike(image, {row[1].x + 0.5, middle}, velto::over(StatusHUDLayout::divider, surface), 3));
        EXPECT_TRUE(testsupport::looksLike(image, {row[2].x + 3, middle}, surface, 3));
    }
}
