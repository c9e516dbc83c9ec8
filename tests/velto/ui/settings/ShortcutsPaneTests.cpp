#include <gtest/gtest.h>

#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

#include "SettingsFixture.h"
#include "support/qt/UiHarness.h"
#include "velto/core/KeystrokePreset.h"
#include "velto/core/kit/VeltoStyle.h"
#include "velto/core/settings/shortcuts/ShortcutsPaneLayout.h"
#include "velto/core/settings/shortcuts/ShortcutsPaneModel.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/VeltoButton.h"
#include "velto/ui/kit/VeltoToggle.h"
#include "velto/ui/settings/SettingsPaneFactory.h"
#include "velto/ui/settings/shortcuts/ShortcutRow.h"
#include "velto/ui/settings/shortcuts/ShortcutsPane.h"

using testsupport::control;
using velto::ShortcutRow;
using velto::SpokenShortcut;
using velto::SpokenShortcuts;

namespace {

struct ShortcutsPaneFixture : testsupport::SettingsFixture {
    velto::SettingsServices shared = services();
    velto::SettingsPaneContext paneContext = context(shared);
    velto::ShortcutsPane pane{paneContext};
    int writes = 0;  // the store saves on every change it announces

    ShortcutsPaneFixture() {
        QObject::connect(&shortcuts, &SpokenShortcuts::shortcutsChanged, [this] { ++writes; });
        pane.resize(900, 1200);  // every built-in shortcut in view
        pane.show();
        QCoreApplication::sendPostedEvents();
    }

    ShortcutRow* row(std::size_t i) { return pane.rows().at(i); }
    std::vector<std::string> names() {
        std::vector<std::string> list;
        for (ShortcutRow* r : pane.rows()) list.push_back(r->shortcut().displayName);
        return list;
    }
    // As a user would: the pane follows edits, not text set by code.
    void search(const QString& text) {
        auto* field = control<QLineEdit>(pane, "searchField");
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
    void click(QWidget* row, const char* name) { QTest::mouseClick(control<velto::VeltoButton>(*row, name), Qt::LeftButton); }
    QPlainTextEdit* draftField(ShortcutRow* r) { return control<QPlainTextEdit>(*r, "phrasesField"); }
    void typeDraft(ShortcutRow* r, const QString& text) {
        draftField(r)->selectAll();
        QTest::keyClicks(draftField(r), text);
    }
    bool shown(const char* name) { return control(pane, name)->isVisibleTo(&pane); }
    std::string emptyTitle() { return control<velto::kit::Label>(pane, "emptyTitle")->text(); }
};

}  // namespace

TEST(ShortcutsPane, ListsTheStoreThroughTheSearchWithItsEmptyStates) {
    ShortcutsPaneFixture f;
    EXPECT_EQ(f.names().size(), SpokenShortcuts::defaults().size());
    EXPECT_EQ(f.names().front(), "Tab");
    EXPECT_FALSE(f.shown("emptyState"));

    f.search("TAB");
    EXPECT_EQ(f.names(), std::vector<std::string>{"Tab"});
    control<QLineEdit>(f.pane, "searchField")->setText("zz");  // filled by code, not a search
    EXPECT_EQ(f.names(), std::vector<std::string>{"Tab"});
    f.search("zz \"top");
    EXPECT_TRUE(f.names().empty());
    EXPECT_TRUE(f.shown("emptyState"));
    EXPECT_EQ(f.emptyTitle(), "Nothing matches \"zz \"top\"");
    EXPECT_FALSE(f.shown("emptyHint"));

    f.shortcuts.setShortcuts({});
    f.search("");
    EXPECT_EQ(f.emptyTitle(), "No shortcuts yet");
    EXPECT_TRUE(f.shown("emptyHint"));
    EXPECT_EQ(control<velto::kit::Label>(f.pane, "emptyHint")->text(),
              "Add one above, or hit \"Reset to defaults\" to seed the starter set.");

    f.alerts.answers = {0};
    f.click(&f.pane, "resetButton");
    EXPECT_EQ(f.names().size(), SpokenShortcuts::defaults().size());
    EXPECT_FALSE(f.shown("emptyState"));
}

TEST(ShortcutsPane, AddUnderASearchOpensTheNewRowOnceItIsListed) {
    ShortcutsPaneFixture f;
    f.search("select");
    f.click(&f.pane, "addButton");
    EXPECT_EQ(f.names(), std::vector<std::string>{"⌘ A"});
    EXPECT_FALSE(f.row(0)->isEditing());
    f.search("");
    ShortcutRow* added = f.pane.rows().back();
    EXPECT_EQ(added->shortcut().phrases, std::vector<std::string>{"new phrase"});
    EXPECT_TRUE(added->isEditing());
    EXPECT_TRUE(control(*added, "editor")->isVisibleTo(added));
    EXPECT_EQ(added->draftPhrasesText(), "new phrase");
    EXPECT_EQ(control<velto::VeltoButton>(*added, "editButton")->title(), "Done");
}

TEST(ShortcutsPane, OpeningAnotherRowDropsTheFirstRowsDraft) {
    ShortcutsPaneFixture f;
    const auto stored = f.shortcuts.shortcuts()[0].phrases;
    f.click(f.row(0), "editButton");
    EXPECT_EQ(f.row(0)->draftPhrasesText(), "press tab, tab key, next field");
    f.typeDraft(f.row(0), "typed, not kept");
    f.writes = 0;
    f.click(f.row(1), "editButton");
    EXPECT_FALSE(f.row(0)->isEditing());
    EXPECT_TRUE(f.row(1)->isEditing());
    EXPECT_FALSE(control(*f.row(0), "editor")->isVisibleTo(f.row(0)));
    EXPECT_EQ(f.writes, 0);
    f.click(f.row(0), "editButton");
    EXPECT_EQ(f.row(0)->draftPhrasesText(), "press tab, tab key, next field");
    EXPECT_EQ(f.shortcuts.shortcuts()[0].phrases, stored);
}

TEST(ShortcutsPane, OnlyDoneCommitsTheDraftAndItAlwaysWrites) {
    ShortcutsPaneFixture f;
    f.click(f.row(3), "editButton");
    f.typeDraft(f.row(3), "press space");
    QTest::keyClick(f.draftField(f.row(3)), Qt::Key_Return);
    QTest::keyClicks(f.draftField(f.row(3)), ", , space key");
    EXPECT_EQ(f.row(3)->draftPhrasesText(), "press space\n, , space key");
    EXPECT_TRUE(f.row(3)->isEditing()) << "Return breaks the line";
    EXPECT_EQ(f.shortcuts.shortcuts()[3].phrases, (std::vector<std::string>{"press space", "space bar"}));

    f.click(f.row(3), "editButton");
    EXPECT_EQ(f.shortcuts.shortcuts()[3].phrases, (std::vector<std::string>{"press space", "space key"}));
    EXPECT_EQ(SpokenShortcuts().shortcuts()[3].phrases, f.shortcuts.shortcuts()[3].phrases);
    EXPECT_FALSE(f.row(3)->isEditing());
    EXPECT_EQ(control<velto::kit::Label>(*f.row(3), "phraseSummary")->text(), "press space \u00B7 space key");

    f.click(f.row(3), "editButton");
    f.writes = 0;
    f.click(f.row(3), "editButton");
    EXPECT_EQ(f.writes, 1) << "an unchanged draft is written too";
}

TEST(ShortcutsPane, TheKeyStrokeMenuWritesAtOnceWithoutCommittingOrClosing) {
    ShortcutsPaneFixture f;
    f.click(f.row(0), "editButton");
    f.typeDraft(f.row(0), "draft");
    QMenu* menu = f.row(0)->keystrokeMenu();
    std::vector<std::string> items;
    for (QAction* action : menu->actions()) items.push_back(action->text().toStdString());
    std::vector<std::string> presets;
    for (const auto& preset : velto::KeystrokePreset::all()) presets.push_back(preset.label());
    EXPECT_EQ(items, presets);

    menu->actions()[12]->trigger();
    const SpokenShortcut& stored = f.shortcuts.shortcuts()[0];
    EXPECT_EQ(stored.keycode, 6);
    EXPECT_EQ(stored.modifiers, 0x120000u);
    EXPECT_EQ(stored.displayName, "\u2318 \u21E7 Z");
    EXPECT_EQ(stored.phrases, SpokenShortcuts::defaults()[0].phrases);
    EXPECT_TRUE(f.row(0)->isEditing());
    EXPECT_EQ(f.row(0)->draftPhrasesText(), "draft");
    EXPECT_EQ(control<velto::KeystrokePicker>(*f.row(0), "keystrokePicker")->displayName(), "Ctrl Shift Z") << "shown by the keys here";
}

TEST(ShortcutsPane, AnOpenRowKeepsItsDraftAndFocusWhenTheStoreChanges) {
    ShortcutsPaneFixture f;
    f.pane.show();
    ShortcutRow* open = f.row(1);
    f.click(open, "editButton");
    f.typeDraft(open, "halfway");
    f.draftField(open)->setFocus();
    f.draftField(open)->moveCursor(QTextCursor::Start);

    auto raised = f.shortcuts.shortcuts()[1];
    raised.hits = 3;
    f.shortcuts.update(raised);
    EXPECT_EQ(f.row(1), open);
    EXPECT_EQ(open->draftPhrasesText(), "halfway");
    EXPECT_EQ(f.draftField(open)->textCursor().position(), 0);
    EXPECT_EQ(f.pane.focusWidget(), f.draftField(open));
    EXPECT_EQ(control<velto::rules::TextPill>(*open, "hitsBadge")->text(), "3\u00D7");
}

TEST(ShortcutsPane, AnOpenDraftStaysWithItsShortcutWhenShortcutsSwapOrAreReplacedInPlace) {
    ShortcutsPaneFixture f;
    const auto defaults = SpokenShortcuts::defaults();
    ShortcutRow* open = f.row(1);
    f.click(open, "editButton");
    f.typeDraft(open, "halfway");
    f.draftField(open)->setFocus();

    auto list = defaults;
    std::swap(list[1], list[2]);
    list[5] = {platform::sys::Uuid::random(), {"mine"}, 48, 0, "Tab", true, 0};
    f.shortcuts.setShortcuts(list);
    EXPECT_EQ(f.row(2), open);
    EXPECT_EQ(open->shortcut().id, defaults[1].id);
    EXPECT_TRUE(open->isEditing());
    EXPECT_EQ(open->draftPhrasesText(), "halfway");
    EXPECT_EQ(f.pane.focusWidget(), f.draftField(open));
    EXPECT_FALSE(f.row(1)->isEditing());
    f.click(open, "editButton");
    EXPECT_EQ(f.shortcuts.shortcuts()[2].phrases, std::vector<std::string>{"halfway"});
    EXPECT_EQ(f.shortcuts.shortcuts()[1].phrases, defaults[2].phrases);

    // Reset with the user's own shortcut open: its draft goes with it and no row opens.
    f.click(f.row(5), "editButton");
    f.typeDraft(f.row(5), "never stored");
    f.alerts.answers = {0};
    f.click(&f.pane, "resetButton");
    EXPECT_EQ(f.shortcuts.shortcuts(), defaults);
    for (ShortcutRow* r : f.pane.rows()) {
        EXPECT_FALSE(r->isEditing());
        EXPECT_NE(r->draftPhrasesText(), "never stored");
    }
}

TEST(ShortcutsPane, DeletingTheOpenRowLeavesNoneOpen) {
    ShortcutsPaneFixture f;
    const auto id = f.shortcuts.shortcuts()[2].id;
    f.click(f.row(2), "editButton");
    f.typeDraft(f.row(2), "never stored");
    f.click(f.row(2), "deleteButton");
    testsupport::deletePendingWidgets();
    ASSERT_EQ(f.names().size(), SpokenShortcuts::defaults().size() - 1);
    for (ShortcutRow* r : f.pane.rows()) {
        EXPECT_NE(r->shortcut().id, id);
        EXPECT_FALSE(r->isEditing());
    }
    EXPECT_EQ(SpokenShortcuts().shortcuts().size(), SpokenShortcuts::defaults().size() - 1);
    f.click(&f.pane, "addButton");
    EXPECT_TRUE(f.pane.rows().back()->isEditing());
}

TEST(ShortcutsPane, RowsShowHitsAndTheDisabledLook) {
    using R = velto::ShortcutRowLayout;
    ShortcutsPaneFixture f;
    f.shortcuts.setShortcuts({{platform::sys::Uuid::random(), {"a"}, 48, 0, "Tab", true, 0},
                              {platform::sys::Uuid::random(), {"b", "c"}, 48, 0, "Tab", false, 12}});
    auto* hitsOff = control<velto::rules::TextPill>(*f.row(0), "hitsBadge");
    auto* hitsOn = control<velto::rules::TextPill>(*f.row(1), "hitsBadge");
    EXPECT_FALSE(hitsOff->isVisibleTo(f.row(0)));
    EXPECT_TRUE(hitsOn->isVisibleTo(f.row(1)));
    EXPECT_EQ(hitsOn->text(), "12\u00D7");

    struct Case {
        std::size_t row;
        bool enabled;
    };
    for (Case c : {Case{0, true}, Case{1, false}}) {
        SCOPED_TRACE(c.row);
        auto* badge = control<velto::rules::TextPill>(*f.row(c.row), "keystrokeBadge");
        EXPECT_EQ(badge->look(), (velto::rules::TextPill::Look{R::badgeFill(c.enabled), R::badgeBorder(c.enabled), c.enabled ? 1 : 0.45}));
        EXPECT_EQ(control<velto::kit::Label>(*f.row(c.row), "phraseSummary")->color(),
                  c.enabled ? velto::VeltoStyle::fg1 : velto::VeltoStyle::fg3);
        EXPECT_EQ(control<velto::VeltoToggle>(*f.row(c.row), "enabledToggle")->isChecked(), c.enabled);
    }
    QTest::mouseClick(control<velto::VeltoToggle>(*f.row(1), "enabledToggle"), Qt::LeftButton);
    EXPECT_TRUE(f.shortcuts.shortcuts()[1].enabled);
    EXPECT_EQ(SpokenShortcuts().shortcuts()[1].hits, 12);
}

TEST(ShortcutsPane, AChangeThatWouldMakeTheFileTooLargeIsRefusedSaidAndLeavesTheDraftOpen) {
    ShortcutsPaneFixture f;
    const auto file = f.home.directory.path() / "Velto" / SpokenShortcuts::fileName;
    f.search("tab");  // the long shortcut gets no row to show it in
    testsupport::fillToLimit(file, SpokenShortcuts::maxFileBytes, [&](std::size_t n) {
        f.shortcuts.setShortcuts({{platform::sys::Uuid::random(), {std::string(n, 'p')}, 49, 0, "Space", true, 0},
                                  {platform::sys::Uuid::random(), {"press tab"}, 48, 0, "Tab", true, 0}});
        f.shortcuts.save();
    });
    const auto stored = f.shortcuts.shortcuts();
    const std::string before = testsupport::readText(file);

    f.alerts.answers = {0, 0, 0};
    auto* toggle = control<velto::VeltoToggle>(*f.row(0), "enabledToggle");
    QTest::mouseClick(toggle, Qt::LeftButton);  // "false" is longer than "true"
    EXPECT_TRUE(toggle->isChecked());
    f.click(f.row(0), "editButton");
    f.typeDraft(f.row(0), "press tab, tab key");
    f.click(f.row(0), "editButton");
    EXPECT_TRUE(f.row(0)->isEditing());
    EXPECT_EQ(f.row(0)->draftPhrasesText(), "press tab, tab key");
    f.click(&f.pane, "addButton");
    ASSERT_EQ(f.alerts.shown.size(), 3u);
    EXPECT_EQ(f.alerts.shown[1].messageText, "This change would leave the spoken shortcuts too large to save");
    EXPECT_EQ(f.alerts.shown[1].informativeText,
              "shortcuts.json can hold at most 4 MB: a larger file could not be read when Ravik starts, so the change was not made. "
              "Remove shortcuts or phrases you no longer need, then try again.");
    EXPECT_EQ(f.shortcuts.shortcuts(), stored);
    EXPECT_EQ(f.pane.model().editingShortcutId(), stored[1].id) << "the new shortcut does not open";
    EXPECT_EQ(testsupport::readText(file), before);

    // Once there is room, Done commits the draft kept and closes.
    f.shortcuts.remove(stored[0].id);
    f.click(f.row(0), "editButton");
    EXPECT_FALSE(f.row(0)->isEditing());
    EXPECT_EQ(SpokenShortcuts().shortcuts()[0].phrases, (std::vector<std::string>{"press tab", "tab key"}));
}

TEST(ShortcutsPane, IsBuiltByTheSettingsWindow) {
    ShortcutsPaneFixture f;
    QWidget parent;
    EXPECT_NE(qobject_cast<velto::ShortcutsPane*>(velto::makeSettingsPane(velto::SettingsPane::shortcuts, f.paneContext, &parent)),
              nullptr);
    EXPECT_EQ(parent.findChild<velto::ShortcutsPane*>()->model().searchText(), "");
}

TEST(ShortcutsPane, TheOpenEditorSurvivesScrollingOutOfViewAndBackAmongThousands) {
    ShortcutsPaneFixture f;
    std::vector<SpokenShortcut> many;
    for (int i = 0; i < 2000; ++i) many.push_back({platform::sys::Uuid::random(), {"phrase " + std::to_string(i)}, 48, 0, "Tab", true, 0});
    f.shortcuts.setShortcuts(many);
    const auto built = [&] { return f.pane.findChildren<ShortcutRow*>().size(); };
    const auto bound = built() + 2;  // the open row's and one more for its taller place
    ASSERT_LT(bound, 40u);

    ShortcutRow* open = f.row(1);
    f.click(open, "editButton");
    f.typeDraft(open, "typed, not stored");
    control<QLineEdit>(f.pane, "searchField")->setFocus();  // kept for being open, not for the focus
    QTest::keyClick(&f.pane.list(), Qt::Key_End);
    EXPECT_EQ(f.pane.rows().back()->shortcut().phrases, std::vector<std::string>{"phrase 1999"});
    EXPECT_LE(built(), bound);
    EXPECT_FALSE(f.pane.list().visibleRows().contains(1));
    QTest::keyClick(&f.pane.list(), Qt::Key_Home);
    EXPECT_EQ(f.pane.list().rowWidget(1), open);
    EXPECT_TRUE(open->isEditing());
    EXPECT_EQ(open->draftPhrasesText(), "typed, not stored");
    EXPECT_TRUE(control(*open, "editor")->isVisible());
    EXPECT_LE(built(), bound);

    // A reused row opened far down starts from its own shortcut's phrases, and the first closes.
    QTest::keyClick(&f.pane.list(), Qt::Key_End);
    f.click(f.pane.rows().back(), "editButton");
    EXPECT_EQ(f.pane.rows().back()->draftPhrasesText(), "phrase 1999");
    EXPECT_EQ(f.pane.list().rowWidget(1), nullptr) << "closed and out of view, its row is reused";
    EXPECT_EQ(f.shortcuts.shortcuts()[1].phrases, std::vector<std::string>{"phrase 1"});
}
