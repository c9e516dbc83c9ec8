#include <gtest/gtest.h>

#include "IndicatorFixture.h"
#include "platform/desktop/InMemoryUserDefaults.h"
#include "support/velto/FakeIndicators.h"
#include "velto/core/RecordingOverlay.h"
#include "velto/core/menubar/OverlayMenuBarSwap.h"
#include "velto/ui/indicators/OverlayOrb.h"
#include "velto/ui/indicators/OverlayPanel.h"
#include "velto/ui/indicators/OverlayPill.h"
#include "velto/ui/indicators/OverlayPresenterFactory.h"
#include "velto/ui/indicators/OverlaySonicOrb.h"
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

}  // namespace

TEST(OverlayPresenterFactory, EveryVariantGetsANewHiddenLook) {
    testsupport::IndicatorFixture f;
    auto factory = velto::overlayPresenterFactory(f.context);
    auto menuBar = std::make_shared<testsupport::FakeMenuBar>();
    for (auto variant : velto::allOverlayVariants) {
        SCOPED_TRACE(std::string(velto::rawValue(variant)));
        auto look = factory(variant, menuBar);
        ASSERT_TRUE(look);
        if (variant == OverlayVariant::orb)
            EXPECT_TRUE(dynamic_cast<velto::OverlayOrb*>(look.get()));
        else if (variant == OverlayVariant::sonicOrb)
            EXPECT_TRUE(dynamic_cast<velto::OverlaySonicOrb*>(look.get()));
        else if (variant == OverlayVariant::menuBarSwap)
            EXPECT_TRUE(dynamic_cast<velto::OverlayMenuBarSwap*>(look.get()));
        else
            EXPECT_TRUE(dynamic_cast<velto::OverlayPill*>(look.get())) << "the pill stands in until the look lands";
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
