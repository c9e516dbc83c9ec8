#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <set>

#include "SettingsFixture.h"
#include "support/qt/TabWalk.h"
#include "support/qt/UiHarness.h"
#include "velto/core/kit/FocusRingLayout.h"
#include "velto/core/settings/SettingsPaneContext.h"
#include "velto/core/settings/shortcuts/ShortcutRowModel.h"
#include "velto/core/settings/shortcuts/ShortcutsPaneModel.h"
#include "velto/ui/kit/LazyList.h"
#include "velto/ui/settings/actions/ActionRow.h"
#include "velto/ui/settings/actions/ActionsPane.h"
#include "velto/ui/settings/history/HistoryPane.h"
#include "velto/ui/settings/shortcuts/ShortcutRow.h"
#include "velto/ui/settings/shortcuts/ShortcutsPane.h"
#include "velto/ui/settings/vocabulary/VocabularyPane.h"

namespace {

velto::Rgba opaque(const QColor& color) {
    return {color.redF(), color.greenF(), color.blueF(), 1};
}

// The controls of the list's built rows that take the keyboard focus and have
// no caret to show it, each given the focus: the ring must show over what
// is drawn there without it. Their names, for the pane's table.
std::set<std::string> checkRings(velto::kit::LazyList& list) {
    std::set<std::string> names;
    for (QWidget* row : list.builtRows()) {
        auto controls = row->findChildren<QWidget*>();
        controls.prepend(row);
        for (QWidget* control : controls) {
            if (control->focusPolicy() == Qt::NoFocus || !control->isVisibleTo(row)) continue;
            if (qobject_cast<QLineEdit*>(control) || qobject_cast<QPlainTextEdit*>(control)) continue;  // their caret shows
            SCOPED_TRACE(control->objectName().toStdString());
            names.insert(control->objectName().toStdString());
            const QPointF topMiddle(control->width() / 2.0, velto::FocusRingLayout::width / 2);
            control->clearFocus();  // the window may have opened on it
            const velto::Rgba without = opaque(testsupport::probe(testsupport::render(*control), topMiddle));
            control->setFocus();
            EXPECT_TRUE(control->hasFocus());
            EXPECT_TRUE(
                testsupport::looksLike(testsupport::render(*control), topMiddle, velto::over(velto::FocusRingLayout::color, without), 3));
        }
    }
    return names;
}

std::vector<std::string> names(const testsupport::TabWalk& walk) {
    std::vector<std::string> walked;
    for (const testsupport::TabStop& stop : walk.stops) walked.push_back(stop.name);
    return walked;
}

// Shown in the active window, where a focus shows.
void showActive(QWidget& pane) {
    pane.resize(980, 760);
    pane.show();
    QApplication::setActiveWindow(&pane);
    QCoreApplication::sendPostedEvents();
}

// The four list panes, two transcripts recorded and the first shortcut's
// editor open.
struct ListPanes {
    testsupport::SettingsFixture f;
    const velto::SettingsServices services = f.services();
    const velto::SettingsPaneContext context = f.context(services);
    velto::VocabularyPane vocabulary{context};
    velto::ShortcutsPane shortcuts{context};
    velto::ActionsPane actions{context};
    velto::HistoryPane history{context};

    ListPanes() {
        f.transcripts.setEntries(
            {{platform::sys::Uuid::random(), "one", {}, "Mail", 2}, {platform::sys::Uuid::random(), "two", {}, {}, 3}});
        shortcuts.model().toggleEdit(f.shortcuts.shortcuts()[0].id);
    }
};

}  // namespace

TEST(RowFocus, EveryControlOfTheListsRowsThatTakesTheFocusShowsIt) {
    ListPanes p;  // the open shortcut's editor's controls too
    struct Case {
        QWidget* pane;
        velto::kit::LazyList& list;
        std::set<std::string> ringed;
    };
    for (const Case& c :
         {Case{&p.vocabulary, p.vocabulary.table(), {"deleteButton"}}, Case{&p.shortcuts, p.shortcuts.list(), {"keystrokePicker"}},
          Case{&p.actions, *p.actions.findChild<velto::kit::LazyList*>("actionList"), {"actionRow"}},
          Case{&p.history, p.history.list(), {}}}) {
        SCOPED_TRACE(c.pane->objectName().toStdString());
        showActive(*c.pane);
        ASSERT_FALSE(c.list.builtRows().empty());
        EXPECT_EQ(checkRings(c.list), c.ringed);
        c.pane->hide();
    }
}

// Tab from each list pane's first stop around to it again: every stop draws
// the focus (a list holding it rings its view, else it hands it to a row's
// control), Tab leaves every field (the shortcut's phrases and the action's
// script too) and reaches the shortcut's key stroke.
TEST(RowFocus, EveryTabStopOfTheListPanesDrawsItsFocus) {
    ListPanes p;
    testsupport::SettingsFixture& f = p.f;

    std::vector<std::string> vocabularyStops{"searchField"};
    for (std::size_t i = 0; i < f.vocabulary.entries().size(); ++i)
        vocabularyStops.insert(vocabularyStops.end(), {"heardField", "writtenField", "deleteButton"});
    std::vector<std::string> actionStops(f.actions.actions().size(), "actionRow");
    actionStops.insert(actionStops.end(), f.actions.actions()[0].phrases.size(), "phraseField");  // the first action's, in the editor
    actionStops.insert(actionStops.end(), {"draftPhraseField", "typeTile_applescript", "typeTile_shell", "typeTile_url", "bodyEditor"});
    struct Case {
        QWidget* pane;
        const char* first;
        std::vector<std::string> stops;
        bool closed;
    };
    for (const Case& c : {Case{&p.vocabulary, "searchField", vocabularyStops, true},
                          Case{&p.shortcuts, "searchField", {"searchField", "phrasesField", "keystrokePicker"}, true},
                          Case{&p.actions, "actionList", actionStops, true},
                          Case{&p.history, "searchField", {"searchField", "listColumn", "bodyText"}, true}}) {
        SCOPED_TRACE(c.pane->objectName().toStdString());
        showActive(*c.pane);
        const testsupport::TabWalk walk = testsupport::walkTab(*testsupport::control(*c.pane, c.first));
        EXPECT_EQ(names(walk), c.stops);
        for (const testsupport::TabStop& stop : walk.stops) EXPECT_TRUE(stop.showsFocus) << stop.name;
        EXPECT_EQ(walk.closed, c.closed);
        c.pane->hide();
    }
    EXPECT_EQ(p.shortcuts.rows()[0]->draftPhrasesText(), velto::ShortcutRowModel::draftText(f.shortcuts.shortcuts()[0].phrases));
}

// A row's focused control deletes its entry: the focus shows on the same
// control of the row now in its place, else on the one before it.
TEST(RowFocus, TheFocusOfADeletedRowGoesToTheSameControlOfTheRowInItsPlace) {
    testsupport::SettingsFixture f;
    const velto::SettingsServices services = f.services();
    const velto::SettingsPaneContext context = f.context(services);
    velto::VocabularyPane vocabulary(context);
    showActive(vocabulary);
    velto::kit::LazyList& table = vocabulary.table();
    auto rowAt = [&](std::size_t position) {
        table.ensureVisible(position);
        return table.rowWidget(position);
    };
    for (const bool last : {false, true}) {
        SCOPED_TRACE(last ? "last" : "middle");
        const auto entries = f.vocabulary.entries();
        const std::size_t deleted = last ? entries.size() - 1 : 1, inPlace = last ? deleted - 1 : deleted;
        auto* button = rowAt(deleted)->findChild<QWidget*>("deleteButton");
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);  // deletes at once
        ASSERT_EQ(f.vocabulary.entries().size(), entries.size() - 1);
        QWidget* row = rowAt(inPlace);
        ASSERT_EQ(QApplication::focusWidget(), row->findChild<QWidget*>("deleteButton"));
        EXPECT_EQ(row->findChild<QLineEdit*>("heardField")->text().toStdString(), entries[last ? inPlace : deleted + 1].from);
        EXPECT_TRUE(testsupport::drawsItsFocus(*QApplication::focusWidget()));
    }

    velto::ActionsPane actions(context);
    showActive(actions);
    auto& list = *testsupport::control<velto::kit::LazyList>(actions, "actionList");
    const auto before = f.actions.actions();
    QTest::mouseClick(list.rowWidget(1), Qt::LeftButton);  // selects and focuses it
    ASSERT_EQ(QApplication::focusWidget(), list.rowWidget(1));
    f.alerts.answers = {0};
    QTest::mouseClick(testsupport::control<QWidget>(actions, "deleteButton"), Qt::LeftButton);  // the editor's, after an alert
    ASSERT_EQ(f.actions.actions().size(), before.size() - 1);
    EXPECT_EQ(QApplication::focusWidget(), list.rowWidget(1));
    EXPECT_EQ(static_cast<velto::ActionRow*>(list.rowWidget(1))->actionId(), before[2].id);
    EXPECT_TRUE(testsupport::drawsItsFocus(*QApplication::focusWidget()));
}
