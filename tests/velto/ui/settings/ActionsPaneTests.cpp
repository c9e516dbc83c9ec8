#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include "ActionsPaneFixture.h"
#include "RulePaneProbes.h"
#include "support/qt/UiHarness.h"
#include "velto/core/settings/SettingsPaneContext.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/VeltoBadge.h"
#include "velto/ui/kit/VeltoButton.h"
#include "velto/ui/settings/SettingsPaneFactory.h"
#include "velto/ui/settings/actions/ActionsPane.h"

using velto::Action;
using velto::ActionType;

namespace {

struct ActionsPaneWidget : ::testing::Test, testsupport::ActionsPaneFixture {
    velto::SettingsServices shared = services();
    velto::SettingsPaneContext paneContext = context(shared);

    std::unique_ptr<velto::ActionsPane> pane() {
        auto made = std::make_unique<velto::ActionsPane>(paneContext);
        made->resize(1000, 700);
        made->show();
        QApplication::processEvents();
        return made;
    }
    static std::vector<QAbstractButton*> rows(const QWidget& pane) {
        return testsupport::visibleChildren<QAbstractButton>(pane, "actionRow");
    }
    static std::vector<std::string> labels(const QWidget& row, const char* name) {
        std::vector<std::string> texts;
        for (auto* label : row.findChildren<velto::kit::Label*>())
            if (label->isVisibleTo(&row) && (label->objectName() == name || label->parentWidget()->objectName() == name))
                texts.push_back(label->text());
        return texts;
    }
    static QLineEdit* phraseField(const QWidget& pane, std::size_t index) {
        auto fields = testsupport::visibleChildren<QLineEdit>(pane, "phraseField");
        return index < fields.size() ? fields[index] : nullptr;
    }
};

TEST_F(ActionsPaneWidget, TheFactoryBuildsThePane) {
    std::unique_ptr<QWidget> made(velto::makeSettingsPane(velto::SettingsPane::actions, paneContext, nullptr));
    EXPECT_NE(qobject_cast<velto::ActionsPane*>(made.get()), nullptr);
}

TEST_F(ActionsPaneWidget, RowsShowNamesTwoChipsAndTheCountOfTheRest) {
    auto list = store({action({"one", "two", "three", "four", "five"}, ActionType::applescript), action({"a", "b"}, ActionType::url),
                       action({}), action({"", "x"})});
    auto shown = pane();
    const auto found = rows(*shown);
    ASSERT_EQ(found.size(), 4u);
    struct Expected {
        std::vector<std::string> name, chips, more;
        const char* badge;
    } expected[] = {
        {{"one"}, {"\"one\"", "\"two\""}, {"+3"}, "AppleScript"},
        {{"a"}, {"\"a\"", "\"b\""}, {}, "URL"},
        {{"(unnamed)"}, {}, {}, "Shell"},
        {{""}, {"\"\"", "\"x\""}, {}, "Shell"},
    };
    for (std::size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(labels(*found[i], "actionName"), expected[i].name);
        EXPECT_EQ(labels(*found[i], "phraseChip"), expected[i].chips);
        EXPECT_EQ(labels(*found[i], "morePhrases"), expected[i].more);
        EXPECT_EQ(found[i]->findChild<velto::VeltoBadge*>()->label(), expected[i].badge);
    }
    // The show step selected the first action.
    EXPECT_EQ(shown->model().selectedID(), list[0].id);
}

TEST_F(ActionsPaneWidget, ActionsSharingAnIdShowAsTwoSelectedRowsAndTheEditorShowsTheFirst) {
    auto twin = action({"first twin"});
    auto later = twin;
    later.phrases = {"second twin"};
    store({action({"other"}), twin, later});
    auto shown = pane();
    QTest::mouseClick(rows(*shown)[2], Qt::LeftButton);
    const auto found = rows(*shown);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(labels(*found[2], "actionName"), std::vector<std::string>{"second twin"});
    EXPECT_EQ(testsupport::control<velto::kit::Label>(*shown, "editorName")->text(), "first twin");

    alerts.answers = {0};
    QTest::mouseClick(testsupport::control<velto::VeltoButton>(*shown, "deleteButton"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(rows(*shown).size(), 1u);
    // The action after the first twin was the second one: the selection names a gone id and the editor is blank.
    EXPECT_FALSE(shown->model().selectedAction());
    EXPECT_TRUE(testsupport::visibleChildren<QWidget>(*shown, "actionEditor").empty());
}

TEST_F(ActionsPaneWidget, EmptyListShowsTheEmptyStateAndNewActionStillWorks) {
    store({});
    auto shown = pane();
    auto* pages = shown->findChild<QStackedWidget*>();
    EXPECT_EQ(pages->currentWidget()->objectName(), "emptyState");
    EXPECT_FALSE(shown->model().selectedID());

    QTest::mouseClick(testsupport::control<velto::VeltoButton>(*shown, "newActionButton"), Qt::LeftButton);
    EXPECT_NE(pages->currentWidget()->objectName(), "emptyState");
    ASSERT_EQ(actions.actions().size(), 1u);
    EXPECT_EQ(shown->model().selectedID(), actions.actions()[0].id);
    ASSERT_TRUE(phraseField(*shown, 0));
    EXPECT_EQ(phraseField(*shown, 0)->text(), "new action phrase");

    store({});
    EXPECT_EQ(pages->currentWidget()->objectName(), "emptyState");
    QTest::mouseClick(testsupport::control<velto::VeltoButton>(*shown, "restoreDefaultsButton"), Qt::LeftButton);
    EXPECT_EQ(actions.actions(), velto::ActionRegistry::defaults());
    EXPECT_EQ(shown->model().selectedID(), velto::ActionRegistry::defaults()[0].id);
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(ActionsPaneWidget, TypingWritesOnEveryKeystrokeAndKeepsTheFocusedFieldAndCaret) {
    store({action({"open"}, ActionType::shell, "echo")});
    auto shown = pane();
    QLineEdit* field = phraseField(*shown, 0);
    ASSERT_TRUE(field);
    field->setFocus();
    field->setCursorPosition(4);
    QSignalSpy writes(&actions, &velto::ActionRegistry::actionsChanged);
    QTest::keyClicks(field, " mail");
    EXPECT_EQ(writes.count(), 5);
    EXPECT_EQ(onDisk()[0].phrases, std::vector<std::string>{"open mail"});
    EXPECT_EQ(phraseField(*shown, 0), field);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->cursorPosition(), 9);
    // The row's name follows.
    EXPECT_EQ(labels(*rows(*shown)[0], "actionName"), std::vector<std::string>{"open mail"});

    auto* body = testsupport::control<QPlainTextEdit>(*shown, "bodyEditor");
    body->setFocus();
    body->moveCursor(QTextCursor::End);
    QTest::keyClicks(body, " hi");
    EXPECT_EQ(writes.count(), 8);
    EXPECT_EQ(onDisk()[0].body, "echo hi");
    EXPECT_EQ(body->textCursor().position(), 7);
}

TEST_F(ActionsPaneWidget, TheAddFieldAddsOnReturnAndItsDraftSurvivesAnotherRow) {
    auto list = store({action({"first"}), action({"second"})});
    auto shown = pane();
    auto* draft = testsupport::control<QLineEdit>(*shown, "draftPhraseField");
    auto* add = testsupport::control<QAbstractButton>(*shown, "addPhraseButton");
    QTest::keyClicks(draft, "   ");
    EXPECT_FALSE(add->isEnabled());
    QTest::keyClick(draft, Qt::Key_Return);
    EXPECT_EQ(draft->text(), "   ");

    draft->clear();
    QTest::keyClicks(draft, " Go Now ");
    EXPECT_TRUE(add->isEnabled());
    QTest::mouseClick(rows(*shown)[1], Qt::LeftButton);
    EXPECT_EQ(shown->model().selectedID(), list[1].id);
    EXPECT_EQ(draft->text(), " Go Now ");
    QTest::keyClick(draft, Qt::Key_Return);
    EXPECT_EQ(onDisk()[1].phrases, (std::vector<std::string>{"second", "Go Now"}));
    EXPECT_EQ(draft->text(), "");
    ASSERT_TRUE(phraseField(*shown, 1));
    EXPECT_EQ(phraseField(*shown, 1)->text(), "Go Now");
}

TEST_F(ActionsPaneWidget, TypeTilesSwitchTheCaptionAndHintButKeepTheBody) {
    store({action({"x"}, ActionType::applescript, "tell application \"Terminal\" to activate")});
    auto shown = pane();
    auto* caption = testsupport::control<velto::kit::Label>(*shown, "bodyCaption");
    auto* hint = testsupport::control<velto::kit::Label>(*shown, "bodyHint");
    EXPECT_EQ(caption->text(), "SCRIPT");
    QTest::mouseClick(testsupport::control<QAbstractButton>(*shown, "typeTile_url"), Qt::LeftButton);
    EXPECT_EQ(caption->text(), "URL");
    EXPECT_EQ(hint->text(), "opened with xdg-open");
    EXPECT_EQ(onDisk()[0].type, ActionType::url);
    EXPECT_EQ(testsupport::control<QPlainTextEdit>(*shown, "bodyEditor")->toPlainText(), "tell application \"Terminal\" to activate");
}

TEST_F(ActionsPaneWidget, RemovingPhrasesAndDeletingTheAction) {
    auto list = store({action({"a", "b", "c"}), action({"only"})});
    auto shown = pane();
    auto removeButtons = [&] { return testsupport::visibleChildren<QAbstractButton>(*shown, "removePhraseButton"); };
    QTest::mouseClick(removeButtons()[1], Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(onDisk()[0].phrases, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(removeButtons().size(), 2u);

    alerts.answers = {0};
    QTest::mouseClick(testsupport::control<velto::VeltoButton>(*shown, "deleteButton"), Qt::LeftButton);
    EXPECT_EQ(onDisk(), std::vector<Action>{list[1]});
    EXPECT_EQ(shown->model().selectedID(), list[1].id);
    EXPECT_EQ(rows(*shown).size(), 1u);

    QTest::mouseClick(removeButtons()[0], Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(onDisk()[0].phrases, std::vector<std::string>{""});
    ASSERT_TRUE(phraseField(*shown, 0));
    EXPECT_EQ(phraseField(*shown, 0)->text(), "");
}

TEST_F(ActionsPaneWidget, FooterRevealsTheFileAndResetAsks) {
    store({action({"mine"})});
    auto shown = pane();
    QTest::mouseClick(testsupport::control<velto::VeltoButton>(*shown, "revealButton"), Qt::LeftButton);
    EXPECT_EQ(workspace.revealed, std::vector{actions.actionsFileURL()});
    alerts.answers = {1};
    QTest::mouseClick(testsupport::control<velto::VeltoButton>(*shown, "resetButton"), Qt::LeftButton);
    EXPECT_EQ(onDisk().size(), 1u);
    EXPECT_EQ(alerts.shown.back().messageText, "Restore default actions?");
}

}  // namespace
