#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "SettingsFixture.h"
#include "velto/core/settings/actions/ActionsPaneModel.h"
#include "velto/core/settings/formatting/ProfileEditorModel.h"
#include "velto/core/settings/general/GeneralPaneModel.h"
#include "velto/core/settings/history/HistoryPaneModel.h"
#include "velto/core/settings/shortcuts/ShortcutsPaneModel.h"
#include "velto/core/settings/vocabulary/VocabularyPaneModel.h"

namespace {

namespace fs = std::filesystem;
using testsupport::SettingsFixture;

// A run: the settings fakes, and shared objects made after a folder was put at one store's name (none
// for an empty name). No account can read a folder as a store, so that store is left as it is.
struct Session {
    SettingsFixture f;  // its own stores are made first, and write their files
    bool planted;
    testsupport::SettingsObjects objects;
    velto::SettingsServices services = f.services();

    explicit Session(const std::string& refusedFile)
        : planted(refusedFile.empty() || (fs::remove(path(refusedFile)), fs::create_directory(path(refusedFile)))) {}

    fs::path path(const std::string& fileName) const { return f.home.directory.path() / "Velto" / fileName; }
};

// One change a pane makes, through a pane model of its own each time, as after the pane was shown
// anew.
struct Change {
    std::string what;
    const char* fileName;
    const char* subject;
    std::size_t questions;  // the alerts it asks first, answered with their first button
    std::function<void(Session&)> make;
};

// The actions pane shown, with the first action selected.
void editAction(Session& run, const std::function<void(velto::ActionsPaneModel&)>& edit) {
    velto::ActionsPaneModel pane(run.objects.actions, run.f.alerts, run.f.workspace, run.f.actionExecutor);
    pane.showStep();
    edit(pane);
}

void editProfile(Session& run, const std::function<void(velto::ProfileEditorModel&)>& edit) {
    velto::FormattingPaneModel pane(run.objects.formatting, run.f.alerts);
    velto::ProfileEditorModel editor;
    editor.setBinding(*pane.selectedBinding());
    edit(editor);
}

const std::vector<Change>& changes() {
    using velto::ActionsPaneModel, velto::FormattingPaneModel, velto::HistoryPaneModel, velto::ShortcutsPaneModel,
        velto::VocabularyPaneModel;
    static const std::vector<Change> all{
        {"a new entry", "vocabulary.json", VocabularyPaneModel::storeSubject, 0,
         [](Session& run) { VocabularyPaneModel(run.objects.vocabulary, run.f.alerts).addNew(); }},
        {"an edited entry", "vocabulary.json", VocabularyPaneModel::storeSubject, 0,
         [](Session& run) {
             VocabularyPaneModel pane(run.objects.vocabulary, run.f.alerts);
             pane.setFrom(0, pane.entry(0)->from + "x");
         }},
        {"a deleted entry", "vocabulary.json", VocabularyPaneModel::storeSubject, 0,
         [](Session& run) { VocabularyPaneModel(run.objects.vocabulary, run.f.alerts).deleteAt(0); }},
        {"restored entries", "vocabulary.json", VocabularyPaneModel::storeSubject, 1,
         [](Session& run) { VocabularyPaneModel(run.objects.vocabulary, run.f.alerts).resetToDefaults(); }},
        {"a new shortcut", "shortcuts.json", ShortcutsPaneModel::storeSubject, 0,
         [](Session& run) { ShortcutsPaneModel(run.objects.shortcuts, run.f.alerts).add(); }},
        {"an edited shortcut", "shortcuts.json", ShortcutsPaneModel::storeSubject, 0,
         [](Session& run) {
             auto shortcut = run.objects.shortcuts.shortcuts().front();
             shortcut.enabled = !shortcut.enabled;
             ShortcutsPaneModel(run.objects.shortcuts, run.f.alerts).update(shortcut);
         }},
        {"a deleted shortcut", "shortcuts.json", ShortcutsPaneModel::storeSubject, 0,
         [](Session& run) {
             ShortcutsPaneModel(run.objects.shortcuts, run.f.alerts).remove(run.objects.shortcuts.shortcuts().front().id);
         }},
        {"restored shortcuts", "shortcuts.json", ShortcutsPaneModel::storeSubject, 1,
         [](Session& run) { ShortcutsPaneModel(run.objects.shortcuts, run.f.alerts).reset(); }},
        {"a new action", "actions.json", ActionsPaneModel::storeSubject, 0,
         [](Session& run) { editAction(run, [](ActionsPaneModel& pane) { pane.addNewAction(); }); }},
        {"an edited action", "actions.json", ActionsPaneModel::storeSubject, 0,
         [](Session& run) { editAction(run, [](ActionsPaneModel& pane) { pane.setBody(pane.selectedAction()->body + "x"); }); }},
        {"a phrase added to an action", "actions.json", ActionsPaneModel::storeSubject, 0,
         [](Session& run) {
             editAction(run, [](ActionsPaneModel& pane) {
                 pane.setDraftPhrase("one more");
                 pane.addPhrase();
             });
         }},
        {"a deleted action", "actions.json", ActionsPaneModel::storeSubject, 1,
         [](Session& run) { editAction(run, [&](ActionsPaneModel& pane) { pane.deleteAction(run.objects.actions.actions().front()); }); }},
        {"restored actions, asked", "actions.json", ActionsPaneModel::storeSubject, 1,
         [](Session& run) { editAction(run, [](ActionsPaneModel& pane) { pane.resetToDefaults(); }); }},
        {"restored actions from the empty list", "actions.json", ActionsPaneModel::storeSubject, 0,
         [](Session& run) { editAction(run, [](ActionsPaneModel& pane) { pane.restoreDefaults(); }); }},
        {"a rule turned over", "formatting.json", FormattingPaneModel::storeSubject, 0,
         [](Session& run) {
             editProfile(run, [&](velto::ProfileEditorModel& editor) {
                 editor.setRule(&velto::FormattingProfile::Rules::smartQuotes, !run.objects.formatting.profiles()[0].rules.smartQuotes);
             });
         }},
        {"an application ID added", "formatting.json", FormattingPaneModel::storeSubject, 0,
         [](Session& run) {
             editProfile(run, [&](velto::ProfileEditorModel& editor) {
                 editor.setNewBundleID("org.example.Editor" + std::to_string(run.objects.formatting.profiles()[0].bundleIds.size()));
                 editor.addBundle();
             });
         }},
        {"an application ID removed", "formatting.json", FormattingPaneModel::storeSubject, 0,
         [](Session& run) {
             editProfile(
                 run, [&](velto::ProfileEditorModel& editor) { editor.removeBundle(run.objects.formatting.profiles()[0].bundleIds[0]); });
         }},
        {"restored profiles", "formatting.json", FormattingPaneModel::storeSubject, 1,
         [](Session& run) { FormattingPaneModel(run.objects.formatting, run.f.alerts).resetToDefaults(); }},
        // The history of a refused file starts empty: what is deleted was said in this run.
        {"a deleted transcript", "transcripts.json", HistoryPaneModel::storeSubject, 0,
         [](Session& run) {
             run.objects.transcripts.record("said", 1);
             HistoryPaneModel(run.objects.transcripts, run.services).remove(*run.objects.transcripts.latest());
         }},
        {"a cleared history", "transcripts.json", HistoryPaneModel::storeSubject, 1,
         [](Session& run) {
             run.objects.transcripts.record("said", 1);
             HistoryPaneModel(run.objects.transcripts, run.services).clearAll();
         }},
        // Every other store is written: only the refused one is said.
        {"all preferences reset", "vocabulary.json", VocabularyPaneModel::storeSubject, 1,
         [](Session& run) { velto::GeneralPaneModel(run.objects.context(run.services)).resetAllPreferences(); }},
        {"all preferences reset", "formatting.json", FormattingPaneModel::storeSubject, 1,
         [](Session& run) { velto::GeneralPaneModel(run.objects.context(run.services)).resetAllPreferences(); }},
    };
    return all;
}

// Makes the change with its questions answered, and any alert after them; the alerts it showed
// beyond the questions.
std::vector<velto::Alert> make(const Change& change, Session& run) {
    run.f.alerts.shown.clear();
    run.f.alerts.answers.assign(change.questions + 1, 0);
    change.make(run);
    auto shown = run.f.alerts.shown;
    EXPECT_GE(shown.size(), change.questions);
    shown.erase(shown.begin(), shown.begin() + std::ptrdiff_t(std::min(change.questions, shown.size())));
    return shown;
}

}  // namespace

// The first change made to a refused store in a run says which file, why, what to do and that the
// change will not be kept; no later one says it again, through that pane shown anew or another.
// A store that is written says nothing.
TEST(RefusedStore, TheFirstChangeToAStoreLeftAsItIsSaysSoOnceInARun) {
    for (const auto& change : changes()) {
        SCOPED_TRACE(change.what + " (" + change.fileName + ")");
        {
            Session run(change.fileName);
            ASSERT_TRUE(run.planted);
            const auto said = make(change, run);
            ASSERT_EQ(said.size(), 1u);
            const velto::Alert expected{
                .style = velto::Alert::Style::warning,
                .messageText = "This change to " + std::string(change.subject) + " will not be kept",
                .informativeText = "Ravik does not save to " + run.path(change.fileName).string() +
                                   ": it is a folder, not a regular file. Changes made here are lost when Ravik quits. To save changes, "
                                   "quit Ravik, remove or repair that file (or the link or folder named), start Ravik again and redo them.",
                .buttons = {"OK"}};
            EXPECT_EQ(said[0], expected);
            EXPECT_TRUE(make(change, run).empty());
            EXPECT_TRUE(fs::is_directory(run.path(change.fileName))) << "nothing written over it";
        }
        Session written("");
        EXPECT_TRUE(make(change, written).empty());
    }
}

// A row handed back as it was, the type an action has already, a heard form typed as it was: nothing
// changes, and nothing is said until something does.
TEST(RefusedStore, ACommitThatChangesNothingSaysNothing) {
    const std::vector<std::pair<const char*, std::function<void(Session&)>>> commits{
        {"shortcuts.json",
         [](Session& run) {
             velto::ShortcutsPaneModel(run.objects.shortcuts, run.f.alerts).update(run.objects.shortcuts.shortcuts().front());
         }},
        {"actions.json",
         [](Session& run) { editAction(run, [](velto::ActionsPaneModel& pane) { pane.setType(pane.selectedAction()->type); }); }},
        {"vocabulary.json",
         [](Session& run) {
             velto::VocabularyPaneModel(run.objects.vocabulary, run.f.alerts).setFrom(0, run.objects.vocabulary.entries()[0].from);
         }},
    };
    for (const auto& commit : commits) {
        const std::string fileName = commit.first;
        SCOPED_TRACE(fileName);
        Session run(fileName);
        commit.second(run);
        EXPECT_TRUE(run.f.alerts.shown.empty());
        const auto& realChange = *std::ranges::find_if(changes(), [&](const Change& c) { return c.fileName == fileName; });
        EXPECT_EQ(make(realChange, run).size(), 1u);
    }
}
