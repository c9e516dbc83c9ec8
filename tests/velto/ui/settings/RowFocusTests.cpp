#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <set>

#include "SettingsFixture.h"
#include "support/qt/UiHarness.h"
#include "velto/core/kit/FocusRingLayout.h"
#include "velto/core/settings/SettingsPaneContext.h"
#include "velto/core/settings/shortcuts/ShortcutsPaneModel.h"
#include "velto/ui/kit/LazyList.h"
#include "velto/ui/settings/actions/ActionsPane.h"
#include "velto/ui/settings/history/HistoryPane.h"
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
            const velto::Rgba without = opaque(testsupport::probe(testsupport::render(*control), topMiddle));
            control->setFocus();
            EXPECT_TRUE(control->hasFocus());
            EXPECT_TRUE(
                testsupport::looksLike(testsupport::render(*control), topMiddle, velto::over(velto::FocusRingLayout::color, without), 3));
        }
    }
    return names;
}

}  // namespace

TEST(RowFocus, EveryControlOfTheListsRowsThatTakesTheFocusShowsIt) {
    testsupport::SettingsFixture f;
    const velto::SettingsServices services = f.services();
    const velto::SettingsPaneContext context = f.context(services);
    f.transcripts.setEntries({{platform::sys::Uuid::random(), "one", {}, "Mail", 2}, {platform::sys::Uuid::random(), "two", {}, {}, 3}});

    velto::VocabularyPane vocabulary(context);
    velto::ShortcutsPane shortcuts(context);
    shortcuts.model().toggleEdit(f.shortcuts.shortcuts()[0].id);  // its editor's controls too
    velto::ActionsPane actions(context);
    velto::HistoryPane history(context);
    struct Case {
        QWidget* pane;
        velto::kit::LazyList& list;
        std::set<std::string> ringed;
    };
    for (const Case& c :
         {Case{&vocabulary, vocabulary.table(), {"deleteButton"}}, Case{&shortcuts, shortcuts.list(), {"keystrokePicker"}},
          Case{&actions, *actions.findChild<velto::kit::LazyList*>("actionList"), {"actionRow"}}, Case{&history, history.list(), {}}}) {
        SCOPED_TRACE(c.pane->objectName().toStdString());
        c.pane->resize(980, 760);
        c.pane->show();
        QApplication::setActiveWindow(c.pane);  // a focus ring shows in the active window
        QCoreApplication::sendPostedEvents();
        ASSERT_FALSE(c.list.builtRows().empty());
        EXPECT_EQ(checkRings(c.list), c.ringed);
        c.pane->hide();
    }
}
