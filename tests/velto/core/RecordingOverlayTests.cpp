#include <gtest/gtest.h>

#include "platform/desktop/InMemoryUserDefaults.h"
#include "support/velto/FakeIndicators.h"
#include "velto/core/OverlayVariant.h"
#include "velto/core/RecordingOverlay.h"

using platform::desktop::UserDefaultsValue;
using velto::OverlayVariant;
using velto::RecordingOverlay;
using Strings = std::vector<std::string>;

namespace {
std::chrono::system_clock::time_point at(int seconds) {
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}
}  // namespace

TEST(RecordingOverlay, AVariantChosenMidSessionTakesOverWhereTheOldOneStood) {
    platform::desktop::InMemoryUserDefaults defaults;
    testsupport::FakeOverlayPresenters presenters;
    auto menuBar = std::make_shared<testsupport::FakeMenuBar>();
    int now = 100;
    RecordingOverlay overlay(defaults, presenters.factory(), menuBar, OverlayVariant::pill, [&now] { return at(now); });

    overlay.showRecording();
    overlay.updatePartial("hello");
    overlay.update(0.25f);
    now = 103;
    overlay.showTranscribing();
    overlay.setVariant(OverlayVariant::orb);
    EXPECT_EQ(overlay.currentVariant(), OverlayVariant::orb);
    EXPECT_EQ(defaults.string("indicator.overlayVariant.v1"), "orb");
    EXPECT_EQ(*presenters.journal, (Strings{"pill show", "pill partial hello", "pill level 0.25", "pill transcribing", "pill hide",
                                            "orb show", "orb adopt 100", "orb partial hello", "orb transcribing"}));

    presenters.journal->clear();
    overlay.setVariant(OverlayVariant::orb);
    overlay.hide();
    EXPECT_FALSE(overlay.sessionStart());
    EXPECT_EQ(overlay.lastPartial(), "");
    overlay.setVariant(OverlayVariant::cornerHud);
    EXPECT_EQ(*presenters.journal, (Strings{"orb hide", "orb hide"})) << "a hidden overlay replays nothing";

    // A new recording starts without the old partial text.
    overlay.showRecording();
    EXPECT_EQ(overlay.lastPartial(), "");
    EXPECT_EQ(overlay.sessionStart(), at(103));
}

TEST(RecordingOverlay, TheMenuBarVariantNeedsTheMenuBar) {
    platform::desktop::InMemoryUserDefaults defaults;
    testsupport::FakeOverlayPresenters presenters;
    auto menuBar = std::make_shared<testsupport::FakeMenuBar>();
    RecordingOverlay withMenuBar(defaults, presenters.factory(), menuBar, OverlayVariant::menuBarSwap);
    menuBar.reset();
    withMenuBar.setVariant(OverlayVariant::pill);
    withMenuBar.setVariant(OverlayVariant::menuBarSwap);
    EXPECT_EQ(*presenters.made, (Strings{"menu-bar-swap with menu bar", "pill", "pill"}));
    EXPECT_EQ(withMenuBar.currentVariant(), OverlayVariant::menuBarSwap) << "the choice is kept";
}

TEST(IndicatorDefaults, StoredValuesAndTheirFallbacks) {
    platform::desktop::InMemoryUserDefaults defaults;
    EXPECT_EQ(velto::overlayVariant(defaults), OverlayVariant::pill);
    EXPECT_TRUE(velto::partialTranscriptsEnabled(defaults));
    defaults.setString("indicator.overlayVariant.v1", "sonic-orb");
    defaults.setValue("indicator.partialTranscripts", UserDefaultsValue::integer(0));
    EXPECT_EQ(velto::overlayVariant(defaults), OverlayVariant::sonicOrb);
    EXPECT_TRUE(velto::partialTranscriptsEnabled(defaults)) << "not a Boolean";
    defaults.setString("indicator.overlayVariant.v1", "Orb");
    defaults.setBool("indicator.partialTranscripts", false);
    EXPECT_EQ(velto::overlayVariant(defaults), OverlayVariant::pill);
    EXPECT_FALSE(velto::partialTranscriptsEnabled(defaults));
    for (auto variant : velto::allOverlayVariants) EXPECT_EQ(velto::overlayVariantFromRawValue(velto::rawValue(variant)), variant);
}
