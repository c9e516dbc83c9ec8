#include <gtest/gtest.h>

#include <QApplication>

#include "MenuBarFixture.h"
#include "platform/desktop/InMemoryUserDefaults.h"
#include "velto/core/RecordingOverlay.h"
#include "velto/core/menubar/OverlayMenuBarSwap.h"
#include "velto/ui/indicators/IndicatorFixture.h"
#include "velto/ui/indicators/OverlayPresenterFactory.h"

using velto::OverlayVariant;
using Phase = velto::MenuBarViewState::Phase;

TEST(OverlayMenuBarSwap, FeedsAndResetsTheItemsLevelWithoutAPanel) {
    testsupport::MenuBarFixture f;
    testsupport::IndicatorFixture indicators;
    auto controller = f.controller();
    platform::desktop::InMemoryUserDefaults defaults;
    velto::RecordingOverlay overlay(defaults, velto::overlayPresenterFactory(indicators.context), controller, OverlayVariant::menuBarSwap,
                                    [&] { return indicators.now(); });
    ASSERT_TRUE(dynamic_cast<velto::OverlayMenuBarSwap*>(&overlay.impl()));
    const auto windows = QApplication::topLevelWidgets().size();

    f.state.setPhase(Phase::recording());
    controller->updateButton(Phase::recording());
    controller->setRecordingTintLevel(0.9f);
    const std::size_t images = f.item->images.size(), toolTips = f.item->toolTips.size();
    const velto::MenuBarButtonLook look = controller->buttonLook();

    overlay.showRecording();
    EXPECT_EQ(controller->currentAudioLevel(), 0);
    for (float level : {0.3f, 0.6f}) {
        overlay.update(level);
        controller->setRecordingTintLevel(level);  // as the coordinator does after the overlay
        EXPECT_EQ(controller->currentAudioLevel(), level);
    }
    overlay.updatePartial("words");
    overlay.showTranscribing();
    EXPECT_EQ(controller->currentAudioLevel(), 0);
    overlay.update(0.5f);
    overlay.hide();
    EXPECT_EQ(controller->currentAudioLevel(), 0);

    EXPECT_EQ(f.item->images.size(), images) << "the picture follows the phase and the frames alone";
    EXPECT_EQ(f.item->toolTips.size(), toolTips);
    EXPECT_EQ(controller->buttonLook(), look);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows) << "no panel at any time";
    EXPECT_EQ(indicators.timers.pendingCount(), 0u);
}

TEST(OverlayMenuBarSwap, ThePillStandsInWithoutAMenuBar) {
    testsupport::IndicatorFixture indicators;
    EXPECT_FALSE(dynamic_cast<velto::OverlayMenuBarSwap*>(
        velto::makeOverlayPresenter(OverlayVariant::menuBarSwap, nullptr, indicators.context).get()));
}
