#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "SettingsFixture.h"
#include "velto/core/settings/actions/ActionsPaneModel.h"
#include "velto/core/settings/formatting/ProfileEditorModel.h"
#include "velto/core/settings/shortcuts/ShortcutsPaneModel.h"
#include "velto/core/settings/vocabulary/VocabularyPaneModel.h"

namespace {

using testsupport::SettingsFixture;

// Each store holds two entries of half its limit and a small one, as a list written compactly by
// hand may be once written out in full: removing the small one still leaves too much. The alert
// must not advise the removal it just refused, in any of the four panes.
TEST(TooLargeToSave, ARefusedRemovalNamesTheFileToShortenByHandAndTheDefaults) {
    struct Row {
        const char* fileName;
        std::uintmax_t maxBytes;
        // Fills the store and removes the small entry through its pane; the size of the list after.
        std::function<std::size_t(SettingsFixture&, const std::string& half)> removeSmall;
    };
    const Row rows[] = {
        {velto::Vocabulary::fileName, velto::Vocabulary::maxFileBytes,
         [](SettingsFixture& f, const std::string& half) {
             f.vocabulary.setEntries({{platform::sys::Uuid::random(), "long", half, false, true, 0},
                                      {platform::sys::Uuid::random(), "longer", half, false, true, 0},
                                      {platform::sys::Uuid::random(), "small", "s", false, true, 0}});
             velto::VocabularyPaneModel(f.vocabulary, f.alerts).deleteAt(2);
             return f.vocabulary.entries().size();
         }},
        {velto::SpokenShortcuts::fileName, velto::SpokenShortcuts::maxFileBytes,
         [](SettingsFixture& f, const std::string& half) {
             const velto::SpokenShortcut small{
                 .id = platform::sys::Uuid::random(), .phrases = {"small"}, .keycode = 48, .displayName = "Tab"};
             f.shortcuts.setShortcuts({{.id = platform::sys::Uuid::random(), .phrases = {half}, .keycode = 49, .displayName = "Space"},
                                       {.id = platform::sys::Uuid::random(), .phrases = {half}, .keycode = 49, .displayName = "Space"},
                                       small});
             velto::ShortcutsPaneModel(f.shortcuts, f.alerts).remove(small.id);
             return f.shortcuts.shortcuts().size();
         }},
        {velto::ActionRegistry::fileName, velto::ActionRegistry::maxFileBytes,
         [](SettingsFixture& f, const std::string& half) {
             const velto::Action small{
                 .id = platform::sys::Uuid::random(), .phrases = {"small"}, .type = velto::ActionType::shell, .body = "true"};
             f.actions.setActions({{.id = platform::sys::Uuid::random(), .phrases = {"a"}, .type = velto::ActionType::shell, .body = half},
                                   {.id = platform::sys::Uuid::random(), .phrases = {"b"}, .type = velto::ActionType::shell, .body = half},
                                   small});
             f.alerts.answers.push_front(0);  // "Delete"
             velto::ActionsPaneModel(f.actions, f.alerts, f.workspace, f.actionExecutor).deleteAction(small);
             f.alerts.shown.erase(f.alerts.shown.begin());
             return f.actions.actions().size();
         }},
        // Removing an application ID from a profile.
        {velto::FormattingRules::fileName, velto::FormattingRules::maxFileBytes,
         [](SettingsFixture& f, const std::string& half) {
             f.formatting.setProfiles(
                 {{.id = "code", .name = "Code", .symbol = "s", .bundleIds = {half, half + "2", "small"}, .rules = {}}});
             velto::FormattingPaneModel pane(f.formatting, f.alerts);
             velto::ProfileEditorModel editor;
             editor.setBinding(*pane.selectedBinding());
             editor.removeBundle("small");
             return f.formatting.profiles()[0].bundleIds.size();
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fileName);
        SettingsFixture f;
        f.alerts.answers = {0};
        EXPECT_EQ(row.removeSmall(f, std::string(row.maxBytes / 2, 'w')), 3u);
        ASSERT_EQ(f.alerts.shown.size(), 1u);
        const std::string path = (f.home.directory.path() / "Velto" / row.fileName).string();
        EXPECT_EQ(f.alerts.shown[0].informativeText,
                  std::string(row.fileName) + " can hold at most " + std::to_string(row.maxBytes >> 20) +
                      " MB: a larger file could not be read when Ravik starts, so the change was not made. What is left would still be "
                      "larger once written out in full. To make room, quit Ravik and shorten " +
                      path + " by hand, or restore the defaults.");
    }
}

}  // namespace
