#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <map>
#include <set>

#include "ActionsPaneFixture.h"
#include "RulePaneProbes.h"
#include "support/qt/UiHarness.h"
#include "velto/core/settings/SettingsPaneContext.h"
#include "velto/core/settings/SettingsWindowLayout.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/LazyList.h"
#include "velto/ui/kit/VeltoBadge.h"
#include "velto/ui/kit/VeltoButton.h"
#include "velto/ui/settings/SettingsPaneFactory.h"
#include "velto/ui/settings/SettingsRootView.h"
#include "velto/ui/settings/actions/ActionRow.h"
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

// Counts the paints of the rows it watches.
struct PaintCounter : QObject {
    std::map<QObject*, int> paints;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints[watched];
        return false;
    }
};

// A shown pane on 10,000 actions, the one at i with the phrases "action i", "alias i" and "more".
struct LongActionsPane : ActionsPaneWidget {
    std::vector<Action> list;
    std::unique_ptr<velto::ActionsPane> shown;
    velto::kit::LazyList* view = nullptr;

    LongActionsPane() {
        for (std::size_t i = 0; i < 10000; ++i)
            list.push_back(action({"action " + std::to_string(i), "alias " + std::to_string(i), "more"}, ActionType::shell, "echo"));
        store(list);
        shown = pane();
        view = testsupport::control<velto::kit::LazyList>(*shown, "actionList");
    }
    std::vector<velto::ActionRow*> built() const {
        std::vector<velto::ActionRow*> rows;
        for (QWidget* row : view->builtRows()) rows.push_back(static_cast<velto::ActionRow*>(row));
        return rows;
    }
    velto::ActionRow* row(std::size_t position) const { return static_cast<velto::ActionRow*>(view->rowWidget(position)); }
    bool inView(const QWidget* widget) const {
        return widget && widget->isVisible() && view->viewport()->rect().contains(widget->geometry());
    }
};

TEST_F(LongActionsPane, RowsStayBoundedByTheViewTheEndShowsTheLastActionAndFooterAndTheSelectionComesBack) {
    const std::size_t bound = view->viewport()->height() / velto::ActionRow::rowHeight() + 1 + 2 * 2;
    EXPECT_LE(built().size(), bound);

    QTest::mouseClick(row(3), Qt::LeftButton);
    EXPECT_EQ(shown->model().selectedID(), list[3].id);
    view->setFocus();  // the clicked row no longer holds it: scrolled away, it is reused
    QScrollBar& bar = *view->verticalScrollBar();
    std::set<QWidget*> made;
    for (int y = 0; y < bar.maximum(); y += bar.maximum() / 97) {
        bar.setValue(y);
        ASSERT_LE(built().size(), bound) << "at " << y;
        for (auto* each : built()) {
            made.insert(each);
            EXPECT_EQ(each->isSelected(), each->actionId() == list[3].id);
        }
    }
    EXPECT_LE(made.size(), bound) << "rows are reused, never made again";

    QTest::keyClick(view, Qt::Key_End);
    auto* last = row(9999);
    ASSERT_TRUE(inView(last));
    EXPECT_EQ(labels(*last, "actionName"), std::vector<std::string>{"action 9999"});
    auto* footer = testsupport::control<QWidget>(*shown, "resetFooter");
    EXPECT_TRUE(inView(footer));
    EXPECT_GE(footer->y(), last->geometry().bottom());
    EXPECT_EQ(testsupport::control<velto::kit::Label>(*shown, "editorName")->text(), "action 3");

    QTest::keyClick(view, Qt::Key_Home);
    ASSERT_TRUE(inView(row(3)));
    EXPECT_TRUE(row(3)->isSelected());
    EXPECT_FALSE(row(2)->isSelected());

    // A new action goes last and is selected, without scrolling the list.
    bar.setValue(bar.maximum() / 2);
    const int scrolled = bar.value();
    QTest::mouseClick(testsupport::control<velto::VeltoButton>(*shown, "newActionButton"), Qt::LeftButton);
    EXPECT_EQ(actions.actions().size(), 10001u);
    EXPECT_EQ(shown->model().selectedID(), actions.actions().back().id);
    EXPECT_EQ(bar.value(), scrolled);
    QTest::keyClick(view, Qt::Key_End);
    ASSERT_TRUE(inView(row(10000)));
    EXPECT_TRUE(row(10000)->isSelected());
}

TEST_F(LongActionsPane, AnEditorKeystrokeRedisplaysOnlyItsRowAndKeepsTheFieldAndCaret) {
    QTest::mouseClick(row(4), Qt::LeftButton);
    QLineEdit* field = phraseField(*shown, 0);
    ASSERT_TRUE(field);
    field->setFocus();
    field->setCursorPosition(6);
    QApplication::processEvents();
    const auto rowsBefore = shown->findChildren<velto::ActionRow*>().size();

    PaintCounter counter;
    for (auto* each : built()) each->installEventFilter(&counter);
    QSignalSpy writes(&actions, &velto::ActionRegistry::actionsChanged);
    QTest::keyClicks(field, "X");
    QApplication::processEvents();
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(onDisk()[4].phrases[0], "actionX 4");
    EXPECT_EQ(labels(*row(4), "actionName"), std::vector<std::string>{"actionX 4"});
    EXPECT_EQ(labels(*row(4), "phraseChip"), (std::vector<std::string>{"\"actionX 4\"", "\"alias 4\""}));
    EXPECT_EQ(counter.paints.count(row(4)), 1u) << "the edited row repainted";
    for (const auto& [painted, paints] : counter.paints) EXPECT_EQ(painted, row(4)) << "another row repainted";
    EXPECT_EQ(shown->findChildren<velto::ActionRow*>().size(), rowsBefore);
    EXPECT_EQ(shown->focusWidget(), field);
    EXPECT_EQ(field->cursorPosition(), 7);

    // The body is not in the list: no row repaints.
    counter.paints.clear();
    auto* body = testsupport::control<QPlainTextEdit>(*shown, "bodyEditor");
    body->setFocus();
    body->moveCursor(QTextCursor::End);
    QTest::keyClicks(body, "!");
    QApplication::processEvents();
    EXPECT_EQ(onDisk()[4].body, "echo!");
    EXPECT_TRUE(counter.paints.empty());
    EXPECT_EQ(body->textCursor().position(), 5);
}

// At the window's smallest and default sizes, a row's chips and count keep
// clear of its badge, and those that show, show whole.
TEST_F(ActionsPaneWidget, ChipsAndTheCountNeverReachTheBadgeAndShowWhole) {
    const std::string longPhrase = "open the quarterly planning spreadsheet";
    store({action({"open claude code", "open claude code terminal", "launch claude code", "open claude"}, ActionType::applescript),
           action({"open codex", "launch codex", "start codex"}, ActionType::applescript), action({longPhrase, "x"}),
           action({"go", "on", "a", "b", "c"}, ActionType::url)});
    for (const auto size : {velto::SettingsWindowLayout::minimumSize, velto::SettingsWindowLayout::contentSize}) {
        SCOPED_TRACE(size.width);
        velto::SettingsRootView root(paneContext, velto::SettingsPane::actions);
        root.resize(int(size.width), int(size.height));
        root.show();
        QApplication::processEvents();

        const auto found = testsupport::visibleChildren<velto::ActionRow>(root, "actionRow");
        ASSERT_EQ(found.size(), 4u);
        for (auto* row : found) {
            const QRect badge = row->findChild<velto::VeltoBadge*>()->geometry();
            for (auto* part : row->findChildren<QWidget*>())
                if ((part->objectName() == "phraseChip" || part->objectName() == "morePhrases") && part->isVisibleTo(row)) {
                    EXPECT_LE(part->geometry().right() + 14, badge.left()) << part->objectName().toStdString();
                    for (auto* text : part->findChildren<velto::kit::Label*>()) EXPECT_GE(text->width(), text->sizeHint().width());
                }
        }
        // A first phrase too long for the room shows no chip rather than a cut one; the short ones all show.
        EXPECT_TRUE(labels(*found[2], "phraseChip").empty());
        EXPECT_EQ(labels(*found[3], "phraseChip"), (std::vector<std::string>{"\"go\"", "\"on\""}));
        EXPECT_EQ(labels(*found[3], "morePhrases"), std::vector<std::string>{"+3"});
        testsupport::deletePendingWidgets();
    }
}

}  // namespace
