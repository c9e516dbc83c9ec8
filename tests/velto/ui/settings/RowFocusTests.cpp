#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "SettingsFixture.h"
#include "support/qt/TabWalk.h"
#include "support/qt/UiHarness.h"
#include "velto/core/settings/SettingsPaneContext.h"
#include "velto/ui/kit/LazyList.h"
#include "velto/ui/settings/actions/ActionRow.h"
#include "velto/ui/settings/actions/ActionsPane.h"
#include "velto/ui/settings/vocabulary/VocabularyPane.h"

namespace {

// Shown in the active window, where a focus shows.
void showActive(QWidget& pane) {
    pane.resize(980, 760);
    pane.show();
    QApplication::setActiveWindow(&pane);
    QCoreApplication::sendPostedEvents();
}

}  // namespace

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
    list.rowWidget(1)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list.rowWidget(1), Qt::Key_Space);  // selects it
    ASSERT_EQ(static_cast<velto::ActionRow*>(list.rowWidget(1))->isSelected(), true);
    f.alerts.answers = {0};
    QTest::mouseClick(testsupport::control<QWidget>(actions, "deleteButton"), Qt::LeftButton);  // the editor's, after an alert
    ASSERT_EQ(f.actions.actions().size(), before.size() - 1);
    EXPECT_EQ(QApplication::focusWidget(), list.rowWidget(1));
    EXPECT_EQ(static_cast<velto::ActionRow*>(list.rowWidget(1))->actionId(), before[2].id);
    EXPECT_TRUE(testsupport::drawsItsFocus(*QApplication::focusWidget()));
}
