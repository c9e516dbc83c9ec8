#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include "SettingsFixture.h"
#include "support/qt/UiHarness.h"
#include "velto/core/settings/SettingsRootModel.h"
#include "velto/core/settings/SettingsSidebarLayout.h"
#include "velto/core/settings/SettingsSidebarModel.h"
#include "velto/core/settings/SettingsWindowLayout.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/settings/SettingsPlaceholderPane.h"
#include "velto/ui/settings/SettingsRootView.h"
#include "velto/ui/settings/SettingsSidebar.h"
#include "velto/ui/settings/SidebarRow.h"
#include "velto/ui/settings/benchmark/BenchmarkPane.h"
#include "velto/ui/settings/vocabulary/VocabularyPane.h"

using namespace std::chrono_literals;
using velto::EnginePreference;
using velto::SettingsPane;
using velto::SettingsRootView;

namespace {

struct Fixture : testsupport::SettingsFixture {
    velto::SettingsServices shared = services();

    std::unique_ptr<SettingsRootView> view(SettingsPane initial) {
        auto root = std::make_unique<SettingsRootView>(context(shared), initial);
        root->resize(1080, 720);
        testsupport::layOut(*root);
        return root;
    }
};

// The pane the view shows, by the type of its widget.
std::optional<SettingsPane> shownPane(const SettingsRootView& root) {
    if (qobject_cast<velto::VocabularyPane*>(root.pane())) return SettingsPane::vocabulary;
    if (qobject_cast<velto::BenchmarkPane*>(root.pane())) return SettingsPane::benchmark;
    auto* placeholder = qobject_cast<velto::SettingsPlaceholderPane*>(root.pane());
    if (!placeholder) return std::nullopt;
    return placeholder->pane();
}

std::string paneTitle(const SettingsRootView& root) {
    auto* title = testsupport::control<velto::kit::Label>(*root.pane(), "title");
    return title ? title->text() : "";
}

void click(velto::SidebarRow* row) {
    QTest::mouseClick(row, Qt::LeftButton, {}, row->body().center().toPoint());
}

std::vector<SettingsPane> highlightedRows(SettingsRootView& root) {
    std::vector<SettingsPane> rows;
    for (SettingsPane pane : velto::allSettingsPanes) {
        auto* row = root.sidebar().row(pane);
        if (row->isVisibleTo(&root) && row->isSelected()) rows.push_back(pane);
    }
    return rows;
}

}  // namespace

TEST(SettingsRootView, RowsSelectPanesEachBuiltAfresh) {
    Fixture f;
    auto root = f.view(SettingsPane::vocabulary);
    EXPECT_EQ(shownPane(*root), SettingsPane::vocabulary);
    EXPECT_EQ(paneTitle(*root), "Vocabulary");
    EXPECT_EQ(highlightedRows(*root), std::vector<SettingsPane>{SettingsPane::vocabulary});

    QPointer<QWidget> vocabularyPane = root->pane();
    click(root->sidebar().row(SettingsPane::benchmark));
    EXPECT_EQ(root->model().selected(), SettingsPane::benchmark);
    EXPECT_EQ(shownPane(*root), SettingsPane::benchmark);
    EXPECT_EQ(paneTitle(*root), "Benchmark");
    EXPECT_EQ(highlightedRows(*root), std::vector<SettingsPane>{SettingsPane::benchmark});
    ASSERT_TRUE(vocabularyPane);
    EXPECT_TRUE(vocabularyPane->isHidden());
    testsupport::deletePendingWidgets();
    EXPECT_FALSE(vocabularyPane) << "the pane left is gone with its state";

    QPointer<QWidget> benchmarkPane = root->pane();
    click(root->sidebar().row(SettingsPane::benchmark));
    EXPECT_EQ(root->pane(), benchmarkPane.data()) << "picking the shown pane again rebuilds nothing";

    click(root->sidebar().row(SettingsPane::vocabulary));
    EXPECT_NE(root->pane(), vocabularyPane.data());
    EXPECT_EQ(shownPane(*root), SettingsPane::vocabulary);
}

TEST(SettingsRootView, JumpToEnginesSelectsTheEnginesRowToo) {
    Fixture f;
    auto root = f.view(SettingsPane::settings);
    auto jump = root->context().onJumpToEngines;  // as a pane keeps it
    jump();
    EXPECT_EQ(root->model().selected(), SettingsPane::engines);
    EXPECT_EQ(root->pane()->objectName(), "enginesPane");
    EXPECT_EQ(highlightedRows(*root), std::vector<SettingsPane>{SettingsPane::engines});
    root.reset();
    jump();  // after the window went: nothing
}

TEST(SettingsRootView, DeveloperPaneWithAndWithoutDeveloperMode) {
    Fixture f;
    auto root = f.view(SettingsPane::developer);
    EXPECT_EQ(root->pane()->objectName(), "developerPane") << "shown even with developer mode off";
    EXPECT_FALSE(root->sidebar().row(SettingsPane::developer)->isVisibleTo(root.get()));
    EXPECT_TRUE(highlightedRows(*root).empty());

    f.defaults.setBool(velto::developerModeKey, true);
    EXPECT_TRUE(root->sidebar().row(SettingsPane::developer)->isVisibleTo(root.get()));
    EXPECT_EQ(highlightedRows(*root), std::vector<SettingsPane>{SettingsPane::developer});

    // Switched off from the developer pane itself: the pane stays until another row is picked.
    QPointer<QWidget> developerPane = root->pane();
    f.defaults.setBool(velto::developerModeKey, false);
    EXPECT_FALSE(root->sidebar().row(SettingsPane::developer)->isVisibleTo(root.get()));
    EXPECT_EQ(root->pane(), developerPane.data());
}

TEST(SettingsRootView, BadgesFollowTheStores) {
    Fixture f;
    auto root = f.view(SettingsPane::history);
    auto badge = [&](SettingsPane pane) { return root->sidebar().row(pane)->badge(); };
    EXPECT_EQ(badge(SettingsPane::history), std::nullopt) << "an empty history shows no count";
    EXPECT_EQ(badge(SettingsPane::actions), std::to_string(f.actions.actions().size()));
    EXPECT_EQ(badge(SettingsPane::engines), std::nullopt);

    f.transcripts.record("Send the draft", 2.5, "Mail");
    f.actions.setActions({});
    f.vocabulary.setEntries({});
    f.shortcuts.setShortcuts({});
    EXPECT_EQ(badge(SettingsPane::history), "1");
    EXPECT_EQ(badge(SettingsPane::actions), "0") << "empty rule lists show 0";
    EXPECT_EQ(badge(SettingsPane::vocabulary), "0");
    EXPECT_EQ(badge(SettingsPane::shortcuts), "0");
}

TEST(SettingsRootView, FooterFollowsTheEngineState) {
    Fixture f;
    auto root = f.view(SettingsPane::engines);
    auto* active = testsupport::control<velto::kit::Label>(root->sidebar(), "activeEngineName");
    auto* line = testsupport::control<QWidget>(root->sidebar(), "engineLine");
    auto* text = testsupport::control<velto::kit::Label>(root->sidebar(), "engineLineText");
    ASSERT_TRUE(active && line && text);
    EXPECT_EQ(active->text(), "On-device (PocketSphinx)");
    EXPECT_FALSE(line->isVisibleTo(root.get()));

    f.engineState.setSelected(EnginePreference::parakeetStreaming);
    EXPECT_TRUE(line->isVisibleTo(root.get()));
    EXPECT_EQ(text->text(), "Next dictation \u00B7 Parakeet Streaming");
    f.engineState.setPending(EnginePreference::parakeetTdtV3);
    EXPECT_EQ(text->text(), "Pending \u00B7 Parakeet TDT v3");

    f.engineState.setLive(EnginePreference::parakeetStreaming);
    f.engineState.setPending(std::nullopt);
    EXPECT_EQ(active->text(), "Parakeet Streaming");
    EXPECT_FALSE(line->isVisibleTo(root.get()));
}

TEST(SettingsRootView, VersionLabelTapsShowTheDeveloperRow) {
    Fixture f;
    f.shared.shortVersion = std::nullopt;
    auto root = f.view(SettingsPane::history);
    auto* version = testsupport::control<QAbstractButton>(root->sidebar(), "versionLabel");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->text(), "0.0.0");
    auto* developerRow = root->sidebar().row(SettingsPane::developer);
    for (int tap = 1; tap <= 7; ++tap) {
        EXPECT_FALSE(developerRow->isVisibleTo(root.get())) << tap;
        f.timers.advance(400ms);
        QTest::mouseClick(version, Qt::LeftButton);
    }
    EXPECT_TRUE(developerRow->isVisibleTo(root.get()));
    EXPECT_EQ(f.sounds.played, std::vector<std::string>{"Tink"});
    EXPECT_EQ(root->model().selected(), SettingsPane::history) << "the switch selects nothing";
}

TEST(SettingsRootView, ColumnsAndBackgrounds) {
    Fixture f;
    auto root = f.view(SettingsPane::history);
    EXPECT_EQ(root->sidebar().geometry(), QRect(0, 0, 232, 720));
    EXPECT_EQ(root->pane()->geometry().size(), QSize(1080 - 232, 720));

    using S = velto::SettingsSidebarLayout;
    const QImage image = testsupport::render(*root);
    EXPECT_TRUE(testsupport::looksLike(image, {100, 20}, S::background)) << "the clear strip under the title bar";
    EXPECT_TRUE(testsupport::looksLike(image, {231.5, 20}, velto::over(S::edgeLine, S::background)));
    EXPECT_TRUE(testsupport::looksLike(image, {100, 716}, S::footerBackground));
    EXPECT_TRUE(testsupport::looksLike(image, {231.5, 716}, velto::over(S::edgeLine, S::footerBackground)))
        << "the edge line runs over the footer";
    EXPECT_TRUE(testsupport::looksLike(image, {600, 500}, velto::SettingsWindowLayout::paneBackground));
}
