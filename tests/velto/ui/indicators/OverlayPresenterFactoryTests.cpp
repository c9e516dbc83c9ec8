#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "IndicatorFixture.h"
#include "platform/desktop/InMemoryUserDefaults.h"
#include "support/velto/FakeIndicators.h"
#include "velto/core/RecordingOverlay.h"
#include "velto/core/menubar/OverlayMenuBarSwap.h"
#include "velto/ui/indicators/IndicatorPainting.h"
#include "velto/ui/indicators/OverlayCornerHUD.h"
#include "velto/ui/indicators/OverlayFloatingPill.h"
#include "velto/ui/indicators/OverlayInlineGhost.h"
#include "velto/ui/indicators/OverlayOrb.h"
#include "velto/ui/indicators/OverlayPanel.h"
#include "velto/ui/indicators/OverlayPill.h"
#include "velto/ui/indicators/OverlayPresenterFactory.h"
#include "velto/ui/indicators/OverlaySonicOrb.h"
#include "velto/ui/indicators/OverlayStatusHUD.h"
#include "velto/ui/indicators/OverlayTranscriptBar.h"
#include "velto/ui/indicators/PillView.h"

using namespace std::chrono_literals;
using velto::OverlayPhase;
using velto::OverlayVariant;
using velto::RecordingOverlay;

namespace {

struct DriverFixture : testsupport::IndicatorFixture {
    std::shared_ptr<testsupport::FakeMenuBar> menuBar = std::make_shared<testsupport::FakeMenuBar>();
    RecordingOverlay overlay{defaults, velto::overlayPresenterFactory(context), menuBar, OverlayVariant::pill, [this] { return now(); }};

    template <class Look>
    Look& look() {
        auto* look = dynamic_cast<Look*>(&overlay.impl());
        if (!look) throw std::runtime_error("another look");
        return *look;
    }
    std::string pillLabel() { return static_cast<velto::PillView*>(look<velto::OverlayPill>().panel()->view())->label(); }
};

// The variant whose look this is.
std::optional<OverlayVariant> lookKind(velto::OverlayPresenting& look) {
    if (dynamic_cast<velto::OverlayPill*>(&look)) return OverlayVariant::pill;
    if (dynamic_cast<velto::OverlayOrb*>(&look)) return OverlayVariant::orb;
    if (dynamic_cast<velto::OverlayTranscriptBar*>(&look)) return OverlayVariant::transcriptBar;
    if (dynamic_cast<velto::OverlayMenuBarSwap*>(&look)) return OverlayVariant::menuBarSwap;
    if (dynamic_cast<velto::OverlayStatusHUD*>(&look)) return OverlayVariant::statusHud;
    if (dynamic_cast<velto::OverlayInlineGhost*>(&look)) return OverlayVariant::inlineGhost;
    if (dynamic_cast<velto::OverlayFloatingPill*>(&look)) return OverlayVariant::floatingPill;
    if (dynamic_cast<velto::OverlaySonicOrb*>(&look)) return OverlayVariant::sonicOrb;
    if (dynamic_cast<velto::OverlayCornerHUD*>(&look)) return OverlayVariant::cornerHud;
    return std::nullopt;
}

// What a look holds of the session: its phase, its partial text and, where
// it shows one, its elapsed time and whether that counts on.
struct Replayed {
    OverlayPhase phase;
    std::string partialText;
    std::optional<double> duration;
    bool counting = false;
    bool visible = false;

    template <class Look>
    static Replayed timed(const Look& look) {
        return {look.state().phase(), look.state().partialText(), look.state().duration(), look.isCounting(), look.panel()->isVisible()};
    }
    template <class Look>
    static Replayed untimed(const Look& look) {
        return {look.state().phase(), look.state().partialText(), std::nullopt, false, look.panel()->isVisible()};
    }
};

Replayed replayed(velto::OverlayPresenting& look) {
    if (auto* hud = dynamic_cast<velto::OverlayCornerHUD*>(&look)) return Replayed::timed(*hud);
    if (auto* pill = dynamic_cast<velto::OverlayFloatingPill*>(&look)) return Replayed::timed(*pill);
    if (auto* hud = dynamic_cast<velto::OverlayStatusHUD*>(&look)) return Replayed::timed(*hud);
    if (auto* ghost = dynamic_cast<velto::OverlayInlineGhost*>(&look)) return Replayed::untimed(*ghost);
    return Replayed::untimed(dynamic_cast<velto::OverlayTranscriptBar&>(look));
}

constexpr OverlayVariant panelLooksWithText[] = {OverlayVariant::cornerHud, OverlayVariant::floatingPill, OverlayVariant::inlineGhost,
                                                 OverlayVariant::transcriptBar, OverlayVariant::statusHud};

}  // namespace

TEST(OverlayPresenterFactory, EveryVariantGetsANewHiddenLook) {
    testsupport::IndicatorFixture f;
    auto factory = velto::overlayPresenterFactory(f.context);
    auto menuBar = std::make_shared<testsupport::FakeMenuBar>();
    for (auto variant : velto::allOverlayVariants) {
        SCOPED_TRACE(std::string(velto::rawValue(variant)));
        auto look = factory(variant, menuBar);
        ASSERT_TRUE(look);
        EXPECT_EQ(lookKind(*look), variant);
        EXPECT_NE(look.get(), factory(variant, menuBar).get()) << "nothing shared between calls";
    }
    EXPECT_EQ(f.timers.pendingCount(), 0u);
}

TEST(OverlayPresenterFactory, ASwitchMidRecordingReplaysTheSessionOntoTheNewLook) {
    DriverFixture f;
    f.overlay.showRecording();
    f.overlay.updatePartial("hello");
    f.timers.advance(5s);
    f.overlay.updatePartial("");
    f.overlay.setVariant(OverlayVariant::orb);
    auto& orb = f.look<velto::OverlayOrb>();
    EXPECT_EQ(orb.state().phase(), OverlayPhase::recording);
    EXPECT_TRUE(orb.panel()->isVisible());

    f.overlay.updatePartial("kept words");
    f.timers.advance(2s);
    f.overlay.setVariant(OverlayVariant::pill);
    EXPECT_EQ(f.look<velto::OverlayPill>().state().duration(), 7) << "continues from the session's start";
    EXPECT_EQ(f.pillLabel(), "kept words");
    f.overlay.updatePartial("");
    EXPECT_EQ(f.pillLabel(), "0:07");
    f.timers.advance(250ms);
    EXPECT_EQ(f.look<velto::OverlayPill>().state().duration(), 7.25);
}

TEST(OverlayPresenterFactory, ASwitchWhileTranscribingLeavesTheNewLookTranscribingWithoutATimer) {
    DriverFixture f;
    f.overlay.setVariant(OverlayVariant::sonicOrb);
    EXPECT_FALSE(f.look<velto::OverlaySonicOrb>().panel()) << "a switch while hidden shows nothing";
    f.overlay.showRecording();
    f.timers.advance(3s);
    f.overlay.showTranscribing();
    f.overlay.setVariant(OverlayVariant::pill);
    auto& pill = f.look<velto::OverlayPill>();
    EXPECT_EQ(pill.state().phase(), OverlayPhase::transcribing);
    EXPECT_FALSE(pill.isCounting());
    EXPECT_EQ(f.pillLabel(), "Transcribing\u2026");

    f.overlay.hide();
    f.timers.advance(1s);
    EXPECT_EQ(f.timers.pendingCount(), 0u) << "the released sonic orb and the hidden pill run nothing";
    EXPECT_EQ(f.defaults.string("indicator.overlayVariant.v1"), "pill");
}

TEST(OverlayPresenterFactory, ASwitchReplaysTheSessionOntoEachLookWithItsTimeContinuing) {
    for (bool transcribing : {false, true}) {
        for (auto variant : panelLooksWithText) {
            SCOPED_TRACE(std::string(velto::rawValue(variant)) + (transcribing ? " while transcribing" : " while recording"));
            DriverFixture f;
            f.overlay.showRecording();
            f.overlay.updatePartial("so far");
            f.timers.advance(4s);
            if (transcribing) f.overlay.showTranscribing();
            f.overlay.setVariant(variant);
            ASSERT_EQ(lookKind(f.overlay.impl()), variant);
            const Replayed look = replayed(f.overlay.impl());
            EXPECT_EQ(look.phase, transcribing ? OverlayPhase::transcribing : OverlayPhase::recording);
            EXPECT_EQ(look.partialText, "so far");
            EXPECT_TRUE(look.visible);
            if (!look.duration) continue;
            EXPECT_EQ(*look.duration, 4) << "from the session's start";
            EXPECT_EQ(look.counting, !transcribing);
            f.timers.advance(1s);
            EXPECT_EQ(*replayed(f.overlay.impl()).duration, transcribing ? 4 : 5);
        }
    }
}

namespace {

// Every level-driven value a look holds; empty for the looks that show none.
std::vector<float> heldLevels(velto::OverlayPresenting& look, const testsupport::FakeMenuBar& menuBar) {
    auto all = [](const auto& levels) { return std::vector<float>(levels.begin(), levels.end()); };
    if (auto* pill = dynamic_cast<velto::OverlayPill*>(&look)) return all(pill->state().levels());
    if (auto* orb = dynamic_cast<velto::OverlayOrb*>(&look)) {
        auto held = all(orb->state().levels());
        held.push_back(orb->state().level());
        return held;
    }
    if (auto* bar = dynamic_cast<velto::OverlayTranscriptBar*>(&look)) return {bar->state().level()};
    if (auto* hud = dynamic_cast<velto::OverlayStatusHUD*>(&look)) return {hud->state().level()};
    if (auto* pill = dynamic_cast<velto::OverlayFloatingPill*>(&look)) return {pill->state().pulse()};
    if (auto* orb = dynamic_cast<velto::OverlaySonicOrb*>(&look)) return {orb->state().pulse()};
    if (dynamic_cast<velto::OverlayMenuBarSwap*>(&look)) return menuBar.tints;
    return {};
}

}  // namespace

TEST(OverlayPresenterFactory, EveryLookTakesANonFiniteOrNegativeLevelAsSilence) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (auto variant : velto::allOverlayVariants) {
        SCOPED_TRACE(std::string(velto::rawValue(variant)));
        testsupport::IndicatorFixture f;
        auto menuBar = std::make_shared<testsupport::FakeMenuBar>();
        auto look = velto::overlayPresenterFactory(f.context)(variant, menuBar);
        look->showRecording();
        look->update(0.5f);
        for (float level : {nan, inf, -inf, -0.5f, nan}) {
            look->update(level);
            f.timers.advance(50ms);  // frames drawn from the held values
            for (float held : heldLevels(*look, *menuBar)) {
                EXPECT_TRUE(std::isfinite(held)) << "after " << level;
                EXPECT_GE(held, 0) << "after " << level;
                EXPECT_LE(held, 1) << "after " << level;
            }
        }
        look->update(0.5f);
        const auto held = heldLevels(*look, *menuBar);
        if (!held.empty()) {
            EXPECT_GT(held.back(), 0) << "a sound level shows again at once";
        }
        look->hide();
    }
}

TEST(OverlayPresenterFactory, WithoutACompositorEveryPanelIsCutToItsOutline) {
    for (bool compositing : {true, false}) {
        for (auto variant : velto::allOverlayVariants) {
            SCOPED_TRACE(std::string(velto::rawValue(variant)) + (compositing ? " composited" : " alone"));
            testsupport::IndicatorFixture f;
            f.compositing = compositing;
            auto look = velto::overlayPresenterFactory(f.context)(variant, std::make_shared<testsupport::FakeMenuBar>());
            look->showRecording();
            look->updatePartial("a few words");
            f.deliverLayoutRequests();
            velto::OverlayPanel* panel = testsupport::panelOf(*look);
            if (!panel) continue;
            const QRegion mask = panel->mask();
            if (compositing) {
                EXPECT_TRUE(mask.isEmpty());
                continue;
            }
            const QRect body = dynamic_cast<velto::indicators::OutlinedView&>(*panel->view()).outline().boundingRect().toRect();
            EXPECT_TRUE(mask.contains(body.center()));
            EXPECT_FALSE(mask.contains(body.topLeft() + QPoint(1, 1))) << "the rounded corner is cut";
            EXPECT_FALSE(mask.contains(QPoint(0, 0)));
            look->hide();
        }
    }
}
