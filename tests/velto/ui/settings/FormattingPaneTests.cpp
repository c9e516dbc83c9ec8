#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "RulePaneProbes.h"
#include "SettingsFixture.h"
#include "support/qt/TabWalk.h"
#include "support/qt/UiHarness.h"
#include "velto/core/settings/SettingsPaneContext.h"
#include "velto/core/settings/formatting/FormattingPaneModel.h"
#include "velto/core/settings/formatting/ProfileEditorModel.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/VeltoBadge.h"
#include "velto/ui/kit/VeltoButton.h"
#include "velto/ui/kit/VeltoToggle.h"
#include "velto/ui/settings/SettingsPaneFactory.h"
#include "velto/ui/settings/formatting/FormattingPane.h"

using velto::FormattingProfile;
using velto::FormattingRules;
using Rules = FormattingProfile::Rules;

namespace {

struct FormattingPaneWidget : ::testing::Test, testsupport::SettingsFixture {
    velto::SettingsServices shared = services();
    velto::SettingsPaneContext paneContext = context(shared);

    std::unique_ptr<velto::FormattingPane> pane() {
        auto made = std::make_unique<velto::FormattingPane>(paneContext);
        made->resize(1100, 800);
        made->show();
        QApplication::processEvents();
        return made;
    }
    template <class T>
    static std::vector<T*> visible(const QWidget& root, const char* name) {
        return testsupport::visibleChildren<T>(root, name);
    }
    static std::vector<std::string> texts(const QWidget& root, const char* name) {
        std::vector<std::string> out;
        for (auto* label : visible<velto::kit::Label>(root, name)) out.push_back(label->text());
        return out;
    }
    static FormattingProfile profile(std::string id, std::vector<std::string> bundleIds, Rules rules = {}) {
        return {.id = id, .name = "Name " + id, .symbol = "globe", .bundleIds = std::move(bundleIds), .rules = rules};
    }
};

TEST_F(FormattingPaneWidget, TheFactoryBuildsThePane) {
    std::unique_ptr<QWidget> made(velto::makeSettingsPane(velto::SettingsPane::formatting, paneContext, nullptr));
    EXPECT_NE(qobject_cast<velto::FormattingPane*>(made.get()), nullptr);
}

TEST_F(FormattingPaneWidget, RowsShowNamesAppsAndModeBadgesAndTheCodeProfileIsSelected) {
    auto shown = pane();
    EXPECT_EQ(texts(*shown, "profileRowName"),
              (std::vector<std::string>{"Code editors", "Terminals", "Chat & messaging", "Long-form writing", "Mail", "Everywhere else"}));
    EXPECT_EQ(texts(*shown, "profileRowApps"),
              (std::vector<std::string>{"8 apps", "6 apps", "5 apps", "5 apps", "3 apps", "Fallback for everything else"}));
    std::vector<std::string> badges;
    for (auto* row : visible<QAbstractButton>(*shown, "profileRow")) badges.push_back(row->findChild<velto::VeltoBadge*>()->label());
    EXPECT_EQ(badges, (std::vector<std::string>{"raw", "raw", "casual", "full", "full", "full"}));
    EXPECT_EQ(texts(*shown, "profileName"), std::vector<std::string>{"Code editors"});
    EXPECT_EQ(visible<QWidget>(*shown, "bundleChip").size(), 8u);
}

TEST_F(FormattingPaneWidget, TheProfileSubtitleWrapsToSayWhatMattersAtItsEnd) {
    auto shown = pane();
    shown->resize(848, 800);  // beside the sidebar in a settings window of the default size
    testsupport::layOut(*shown);
    auto* subtitle = visible<velto::kit::Label>(*shown, "profileSubtitle").at(0);
    const auto lines = subtitle->lines(subtitle->width());
    EXPECT_GT(lines.size(), 1u);
    EXPECT_TRUE(lines.back().ends_with("those below.")) << lines.back();
}

TEST_F(FormattingPaneWidget, BundleIdsAreAddedOnReturnAndRemovedByTheirChips) {
    formatting.setProfiles({profile("code", {"org.kde.kate", "x", "org.kde.kate"})});
    auto shown = pane();
    auto* field = testsupport::control<QLineEdit>(*shown, "bundleField");
    QTest::keyClicks(field, "  ");
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClicks(field, "x");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), "  x");
    EXPECT_EQ(formatting.profiles()[0].bundleIds.size(), 3u);

    field->clear();
    QTest::keyClicks(field, " org.gnome.Terminal ");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(FormattingRules().profiles()[0].bundleIds,
              (std::vector<std::string>{"org.kde.kate", "x", "org.kde.kate", "org.gnome.Terminal"}));
    EXPECT_EQ(texts(*shown, "profileRowApps")[0], "4 apps");

    QTest::mouseClick(visible<QAbstractButton>(*shown, "removeBundleButton")[0], Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(FormattingRules().profiles()[0].bundleIds, (std::vector<std::string>{"x", "org.gnome.Terminal"}));
    EXPECT_EQ(texts(*shown, "bundleChipLabel"), (std::vector<std::string>{"x", "org.gnome.Terminal"}));
}

// Enough ids for three rows at the pane's width: two removals leave two, and
// the add box moves up with the flow.
TEST_F(FormattingPaneWidget, RemovingIdsKeepsTheAddFieldInsideTheShorterFlow) {
    const std::vector<std::string> ids{"org.kde.kate",    "org.gnome.TextEditor",        "com.visualstudio.code", "org.gnome.Terminal",
                                       "org.kde.konsole", "com.jetbrains.IntelliJ-IDEA", "dev.zed.Zed",           "org.vim.Vim"};
    const std::pair<const char*, std::function<void(QWidget&)>> removals[] = {
        {"a click on the first chip's x",
         [](QWidget& pane) { QTest::mouseClick(visible<QAbstractButton>(pane, "removeBundleButton").at(0), Qt::LeftButton); }},
        {"Space on the x before the field, reached by Shift+Tab",
         [](QWidget& pane) {
             auto* field = testsupport::control<QLineEdit>(pane, "bundleField");
             field->setFocus(Qt::TabFocusReason);
             QTest::keyClick(field, Qt::Key_Backtab);
             QWidget* remove = QApplication::focusWidget();
             ASSERT_EQ(remove->objectName(), "removeBundleButton");
             QTest::keyClick(remove, Qt::Key_Space);
         }},
    };
    for (const auto& [name, remove] : removals) {
        SCOPED_TRACE(name);
        formatting.setProfiles({profile("code", ids)});
        auto shown = pane();
        QApplication::setActiveWindow(shown.get());
        auto* flow = testsupport::control<QWidget>(*shown, "bundleFlow");
        auto* field = testsupport::control<QLineEdit>(*shown, "bundleField");
        const int before = flow->height();
        for (int removed = 1; removed <= 2; ++removed) {
            SCOPED_TRACE(removed);
            remove(*shown);
            QApplication::processEvents();
            testsupport::layOut(*shown);  // as the loop's next turn would: the flow's layout posted the column's
            ASSERT_EQ(formatting.profiles()[0].bundleIds.size(), ids.size() - removed);
            EXPECT_TRUE(flow->rect().contains(field->parentWidget()->geometry()));
            EXPECT_TRUE(flow->parentWidget()->rect().contains(flow->geometry()));
            EXPECT_TRUE(testsupport::liesInView(*field));
        }
        EXPECT_LT(flow->height(), before) << "a row fewer";
    }
}

TEST_F(FormattingPaneWidget, TheFallbackShowsItsNoteInsteadOfChipsAndKeepsItsSwitches) {
    auto shown = pane();
    QTest::mouseClick(visible<QAbstractButton>(*shown, "profileRow").back(), Qt::LeftButton);
    EXPECT_EQ(shown->model().selectedID(), "default");
    EXPECT_EQ(visible<QWidget>(*shown, "fallbackNote").size(), 1u);
    EXPECT_TRUE(visible<QWidget>(*shown, "bundleField").empty());
    EXPECT_EQ(texts(*shown, "profileSubtitle"),
              std::vector<std::string>{"Used when the focused application's ID doesn't match any other profile."});
    for (auto* toggle : visible<velto::VeltoToggle>(*shown, "ruleToggle")) EXPECT_TRUE(toggle->isEnabled());
}

TEST_F(FormattingPaneWidget, PreserveTokensDimsFourSwitchesAndThePreviewFollowsTheRules) {
    formatting.setProfiles({profile("code", {}, {.capitalizeSentences = true, .stripFillers = true})});
    auto shown = pane();
    auto toggles = visible<velto::VeltoToggle>(*shown, "ruleToggle");
    ASSERT_EQ(toggles.size(), 6u);
    auto* written = testsupport::control<QLabel>(*shown, "writtenText");
    EXPECT_EQ(written->text().toStdString(),
              FormattingRules::apply(formatting.profiles()[0].rules, velto::ProfileEditorModel::previewSample));
    EXPECT_EQ(testsupport::control<QLabel>(*shown, "heardText")->text().toStdString(), velto::ProfileEditorModel::previewSample);

    QSignalSpy writes(&formatting, &FormattingRules::profilesChanged);
    QTest::mouseClick(toggles[0], Qt::LeftButton);
    EXPECT_EQ(writes.count(), 1);
    const Rules stored = FormattingRules().profiles()[0].rules;
    EXPECT_EQ(stored, (Rules{.capitalizeSentences = true, .stripFillers = true, .preserveTokens = true}));
    const bool enabled[] = {true, false, false, false, false, true};
    for (std::size_t i = 0; i < toggles.size(); ++i) EXPECT_EQ(toggles[i]->isEnabled(), enabled[i]) << i;
    EXPECT_TRUE(toggles[1]->isChecked());  // kept while dimmed
    EXPECT_EQ(written->text().toStdString(), FormattingRules::apply(stored, velto::ProfileEditorModel::previewSample));
    EXPECT_EQ(written->font().family(), testsupport::control<QLabel>(*shown, "heardText")->font().family());

    QTest::mouseClick(toggles[1], Qt::LeftButton);  // disabled: ignored
    EXPECT_EQ(writes.count(), 1);
}

TEST_F(FormattingPaneWidget, ResetSelectsCodeAndTheEditorFollows) {
    formatting.setProfiles({profile("custom", {"a"}), profile("other", {})});
    auto shown = pane();
    EXPECT_EQ(shown->model().selectedID(), "custom");  // no "code" listed: the first
    QTest::mouseClick(visible<QAbstractButton>(*shown, "profileRow")[1], Qt::LeftButton);
    EXPECT_EQ(texts(*shown, "profileName"), std::vector<std::string>{"Name other"});

    alerts.answers = {1};
    QTest::mouseClick(testsupport::control<velto::VeltoButton>(*shown, "resetButton"), Qt::LeftButton);
    EXPECT_EQ(formatting.profiles().size(), 2u);
    alerts.answers = {0};
    QTest::mouseClick(testsupport::control<velto::VeltoButton>(*shown, "resetButton"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(FormattingRules().profiles(), FormattingRules::defaults());
    EXPECT_EQ(shown->model().selectedID(), "code");
    EXPECT_EQ(texts(*shown, "profileName"), std::vector<std::string>{"Code editors"});
    EXPECT_EQ(visible<QAbstractButton>(*shown, "profileRow").size(), 6u);
}

TEST_F(FormattingPaneWidget, AChangeThatWouldMakeTheFileTooLargeIsRefusedSaidAndKeepsTheTypedId) {
    const auto file = home.directory.path() / "Velto" / FormattingRules::fileName;
    // The long identifier is in a profile the editor does not show.
    testsupport::fillToLimit(file, FormattingRules::maxFileBytes, [&](std::size_t n) {
        formatting.setProfiles({profile("code", {"x"}, {.capitalizeSentences = true}), profile("chat", {std::string(n, 'i')})});
        formatting.save();
    });
    const auto stored = formatting.profiles();
    const std::string before = testsupport::readText(file);
    auto shown = pane();

    alerts.answers = {0, 0};
    auto* field = testsupport::control<QLineEdit>(*shown, "bundleField");
    QTest::keyClicks(field, "org.kde.kate");
    QTest::keyClick(field, Qt::Key_Return);
    auto toggles = visible<velto::VeltoToggle>(*shown, "ruleToggle");
    QTest::mouseClick(toggles[1], Qt::LeftButton);  // "false" is longer than "true"
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.shown[0].messageText, "This change would leave the formatting profiles too large to save");
    EXPECT_EQ(alerts.shown[0].informativeText,
              "formatting.json can hold at most 4 MB: a larger file could not be read when Ravik starts, so the change was not made. "
              "Remove application IDs you no longer need, then try again.");
    EXPECT_EQ(field->text(), "org.kde.kate");
    EXPECT_TRUE(toggles[1]->isChecked());
    EXPECT_EQ(texts(*shown, "bundleChipLabel"), std::vector<std::string>{"x"});
    EXPECT_EQ(formatting.profiles(), stored);
    EXPECT_EQ(testsupport::readText(file), before);
}

TEST_F(FormattingPaneWidget, AnEmptyListShowsNoRowsAndNoEditor) {
    formatting.setProfiles({});
    auto shown = pane();
    EXPECT_TRUE(visible<QAbstractButton>(*shown, "profileRow").empty());
    EXPECT_TRUE(visible<QWidget>(*shown, "profileEditor").empty());
    EXPECT_EQ(shown->model().selectedID(), "code");
}

}  // namespace

TEST_F(FormattingPaneWidget, UnselectedRowsShowThePaneSurfaceThrough) {
    auto shown = pane();
    const auto rows = visible<QAbstractButton>(*shown, "profileRow");
    ASSERT_GE(rows.size(), 2u);
    const QImage image = testsupport::render(*shown, velto::VeltoStyle::bg1);
    // Above the texts, clear of the rounded corners: the selected first row
    // lies on its fill, the second on nothing but the pane.
    auto inRow = [&](QWidget* row) { return QPointF(row->mapTo(shown.get(), QPoint(row->width() / 2, 2))); };
    EXPECT_TRUE(testsupport::looksLike(image, inRow(rows[1]), velto::VeltoStyle::bg1));
    EXPECT_TRUE(testsupport::looksLike(image, inRow(rows[0]), velto::over(velto::Rgba::white(0.06), velto::VeltoStyle::bg1)));
}
