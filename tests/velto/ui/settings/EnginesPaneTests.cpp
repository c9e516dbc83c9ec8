#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include "EnginesFixture.h"
#include "support/qt/UiHarness.h"
#include "velto/core/settings/engines/EngineCardLayout.h"
#include "velto/core/settings/engines/EnginesPaneLayout.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/VeltoButton.h"
#include "velto/ui/settings/SettingsPaneFactory.h"
#include "velto/ui/settings/engines/EngineCardView.h"
#include "velto/ui/settings/engines/EngineStatusIcon.h"
#include "velto/ui/settings/engines/EnginesPane.h"

using enginespanetest::E;
using enginespanetest::installModel;
using velto::EngineCardView;
using velto::EnginesPane;

namespace {

struct PaneFixture : enginespanetest::EnginesFixture {
    velto::SettingsServices shared = services();
    velto::SettingsPaneContext paneContext = context(shared);

    // The pane as the window builds it, on screen.
    std::unique_ptr<QWidget> pane() {
        std::unique_ptr<QWidget> built(velto::makeSettingsPane(velto::SettingsPane::engines, paneContext, nullptr));
        built->resize(860, 1400);
        built->show();
        testsupport::layOut(*built);
        return built;
    }
};

EngineCardView* card(QWidget& pane, E engine) {
    const std::string name = "engineCard:" + std::string(velto::rawValue(engine));
    return testsupport::control<EngineCardView>(pane, name.c_str());
}

std::string text(QWidget& root, const char* name) {
    auto* label = testsupport::control<velto::kit::Label>(root, name);
    return label ? label->text() : "";
}

bool shows(QWidget& root, const char* name) {
    auto* widget = root.findChild<QWidget*>(name);
    return widget && widget->isVisibleTo(&root);
}

void clickCard(EngineCardView* view) {
    // On the card's own background, below the statistics.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(view->width() - 6, view->height() - 6));
}

}  // namespace

TEST(EnginesPane, ShowsTheDiskAndTheEngineStateWhenItComesOnScreen) {
    PaneFixture f;
    installModel(E::parakeetTdtV3, 3 * 1'048'576);
    f.choose(E::parakeetTdtV3, E::parakeetTdtV3);
    auto pane = f.pane();
    EXPECT_EQ(text(*pane, "title"), "Engines");
    EXPECT_EQ(text(*pane, "bannerTitle"), "Active engine \u00B7 Parakeet TDT v3");
    EXPECT_TRUE(text(*pane, "bannerSubtitle").starts_with("Used for every transcription."));
    EXPECT_EQ(text(*pane, "installedSummary"), "2 of 3 ready on device");
    EXPECT_EQ(text(*card(*pane, E::parakeetTdtV3), "statusText"), "Active \u00B7 3 MB on disk");
    EXPECT_EQ(text(*card(*pane, E::appleSpeech), "statusText"), "Built-in \u00B7 no download");
    EXPECT_FALSE(shows(*pane, "errorCard"));

    // The active engine offers deletion too; the built-in one never does.
    EXPECT_TRUE(shows(*card(*pane, E::parakeetTdtV3), "deleteButton"));
    EXPECT_FALSE(shows(*card(*pane, E::appleSpeech), "deleteButton"));
    EXPECT_TRUE(shows(*card(*pane, E::parakeetStreaming), "hybridDownloadButton"));
    EXPECT_FALSE(shows(*card(*pane, E::parakeetTdtV3), "hybridDownloadButton"));

    // The engine state redraws the pane.
    f.engineState.selectReady(E::appleSpeech);
    EXPECT_EQ(text(*pane, "bannerSubtitle"), "Queued \u00B7 On-device (PocketSphinx) will be loaded on your next dictation.");
    EXPECT_EQ(card(*pane, E::appleSpeech)->cardState(), velto::EngineCardState::queuedReady);
    EXPECT_EQ(testsupport::control<velto::VeltoButton>(*card(*pane, E::appleSpeech), "primaryAction")->title(), "Queued");
}

TEST(EnginesPane, CardsAndTheirButtonsReachThePane) {
    PaneFixture f;
    f.choose(E::parakeetTdtV3, E::parakeetTdtV3);
    installModel(E::parakeetTdtV3);
    auto pane = f.pane();

    // "Active" does nothing; a click on the card itself selects (here: the engine in use, nothing).
    QTest::mouseClick(testsupport::control<velto::VeltoButton>(*card(*pane, E::parakeetTdtV3), "primaryAction"), Qt::LeftButton);
    clickCard(card(*pane, E::parakeetTdtV3));
    EXPECT_EQ(f.reconciles, 0);

    // A click on the built-in engine's card chooses it.
    clickCard(card(*pane, E::appleSpeech));
    EXPECT_EQ(f.engineState.selected(), E::appleSpeech);
    EXPECT_EQ(f.reconciles, 1);

    // "Set active" on a card without its model queues it and downloads it.
    auto gate = f.fetch->hold(E::parakeetStreaming);
    auto* streaming = card(*pane, E::parakeetStreaming);
    QTest::mouseClick(testsupport::control<velto::VeltoButton>(*streaming, "primaryAction"), Qt::LeftButton);
    EXPECT_EQ(f.engineState.pending(), E::parakeetStreaming);
    EXPECT_EQ(text(*streaming, "statusText"), "Downloading \u00B7 activates automatically when done");
    auto* primary = testsupport::control<velto::VeltoButton>(*streaming, "primaryAction");
    EXPECT_EQ(primary->title(), "Downloading\u2026");
    EXPECT_FALSE(primary->isEnabled());
    auto* icon = testsupport::control<velto::EngineStatusIcon>(*streaming, "statusIcon");
    EXPECT_TRUE(icon->isSpinning());
    EXPECT_GT(f.timers.pendingCount(), 0u);
    gate.set_value();
    f.finishDownloads();
    EXPECT_EQ(f.engineState.selected(), E::parakeetStreaming);
    EXPECT_FALSE(icon->isSpinning());

    // "Delete model" asks, then removes.
    f.alerts.answers = {0};
    QTest::mouseClick(testsupport::control<QAbstractButton>(*card(*pane, E::parakeetTdtV3), "deleteButton"), Qt::LeftButton);
    EXPECT_EQ(f.alerts.shown.back().messageText, "Delete Parakeet TDT v3?");
    EXPECT_EQ(f.deleted, std::vector<E>{E::parakeetTdtV3});
    EXPECT_EQ(text(*card(*pane, E::parakeetTdtV3), "statusText"), "Active \u00B7 model files missing!")
        << "the coordinator of this fixture does not follow";
}

TEST(EnginesPane, AddForLivePartialsAndTheErrorCard) {
    PaneFixture f;
    f.choose(E::parakeetTdtV3, E::parakeetTdtV3);
    f.fetch->failures[E::parakeetStreaming] = "The hub answered 503";
    auto pane = f.pane();
    QTest::mouseClick(testsupport::control<QAbstractButton>(*card(*pane, E::parakeetStreaming), "hybridDownloadButton"), Qt::LeftButton);
    EXPECT_FALSE(f.engineState.pending()) << "not chosen";
    EXPECT_EQ(text(*card(*pane, E::parakeetStreaming), "statusText"), "Downloading model weights\u2026");
    f.finishDownloads();
    ASSERT_TRUE(shows(*pane, "errorCard"));
    EXPECT_EQ(testsupport::control<QLabel>(*pane, "errorMessage")->text(), "Parakeet Streaming: The hub answered 503");
    QTest::mouseClick(testsupport::control<QAbstractButton>(*pane, "errorCloseButton"), Qt::LeftButton);
    EXPECT_FALSE(shows(*pane, "errorCard"));
}

TEST(EnginesPane, CardLooks) {
    PaneFixture f;
    f.choose(E::parakeetTdtV3, E::parakeetTdtV3);
    auto pane = f.pane();
    using L = velto::EngineCardLayout;
    auto* active = card(*pane, E::parakeetTdtV3);
    auto* available = card(*pane, E::appleSpeech);
    // The card's fill just inside its edge, and the tile's.
    const QPointF fill(L::padding / 2, L::padding / 2 + 30);
    EXPECT_TRUE(testsupport::looksLike(testsupport::render(*available), fill, L::fill));
    QEnterEvent enter(fill, fill, fill);
    QApplication::sendEvent(available, &enter);
    EXPECT_TRUE(available->isHovered());
    EXPECT_TRUE(testsupport::looksLike(testsupport::render(*available), fill, L::hoveredFill));
    const QPointF tileCorner(L::padding + 3, L::padding + 20);
    EXPECT_TRUE(testsupport::looksLike(testsupport::render(*available), tileCorner, L::tileFill));
    EXPECT_FALSE(testsupport::looksLike(testsupport::render(*active), tileCorner, L::tileFill)) << "the gradient";
    // Each statistic explains itself.
    EXPECT_TRUE(testsupport::control<QWidget>(*active, "stat:RTF")->toolTip().contains("Real-Time Factor - compute time"));
}

TEST(EnginesPane, NothingTurnsOnceHidden) {
    PaneFixture f;
    auto gate = f.fetch->hold(E::parakeetTdtV3);
    auto pane = f.pane();
    static_cast<EnginesPane*>(pane.get())->model().select(E::parakeetTdtV3);
    f.timers.advance(std::chrono::milliseconds(500));
    EXPECT_GT(f.timers.pendingCount(), 0u);
    pane->hide();
    EXPECT_EQ(f.timers.pendingCount(), 0u);
    gate.set_value();
    f.finishDownloads();
}
