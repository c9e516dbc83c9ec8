#include <gtest/gtest.h>

#include "SettingsFixture.h"
#include "velto/core/settings/shortcuts/ShortcutRowModel.h"
#include "velto/core/settings/shortcuts/ShortcutsPaneModel.h"

using velto::ShortcutRowModel;
using velto::ShortcutsPaneModel;
using velto::SpokenShortcut;
using velto::SpokenShortcuts;

namespace {

SpokenShortcut shortcut(std::string displayName, std::vector<std::string> phrases) {
    return {platform::sys::Uuid::random(), std::move(phrases), 48, 0, std::move(displayName), true, 0};
}

struct ShortcutsModelFixture : testsupport::SettingsFixture {
    ShortcutsPaneModel model{shortcuts, alerts};

    std::filesystem::path file() const { return home.directory.path() / "Velto/shortcuts.json"; }
    std::vector<std::string> listed() const {
        std::vector<std::string> names;
        for (std::size_t i : model.filteredIndices()) names.push_back(shortcuts.shortcuts()[i].displayName);
        return names;
    }
};

}  // namespace

TEST(ShortcutsPaneModel, FiltersOnTheKeyStrokeNameThenThePhrasesWithTheUntrimmedSearch) {
    ShortcutsModelFixture f;
    f.shortcuts.setShortcuts(
        {shortcut("Tab", {"next field"}), shortcut("⏎", {"press tab"}), shortcut("esc", {"tab key"}), shortcut("⌘ A", {"select all"})});
    struct Case {
        const char* search;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {"", {"Tab", "⏎", "esc", "⌘ A"}},
        {"TAB", {"Tab", "⏎", "esc"}},
        {" tab", {"⏎"}},  // not trimmed: neither "Tab" nor "tab key" has a space before tab
        {"⌘", {"⌘ A"}},
        {"all ", {}},
        {"zzz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        f.model.setSearchText(c.search);
        EXPECT_EQ(f.listed(), c.listed);
    }
}

TEST(ShortcutsPaneModel, EmptyStateTextsFollowTheSearch) {
    ShortcutsModelFixture f;
    EXPECT_EQ(f.model.emptyTitle(), "No shortcuts yet");
    EXPECT_TRUE(f.model.showsEmptyHint());
    f.model.setSearchText(" \"Zq ");
    EXPECT_EQ(f.model.emptyTitle(), "Nothing matches \" \"Zq \"");
    EXPECT_FALSE(f.model.showsEmptyHint());
}

TEST(ShortcutsPaneModel, AddAppendsSavesAndOpensTheNewShortcutWhateverTheSearch) {
    ShortcutsModelFixture f;
    f.model.setSearchText("select");
    f.model.add();
    f.model.add();
    const auto& list = f.shortcuts.shortcuts();
    ASSERT_EQ(list.size(), SpokenShortcuts::defaults().size() + 2);
    const SpokenShortcut& first = list[list.size() - 2];
    const SpokenShortcut& second = list.back();
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(second, (SpokenShortcut{.id = second.id, .phrases = {"new phrase"}, .keycode = 48, .displayName = "Tab"}));
    EXPECT_EQ(f.model.editingShortcutId(), second.id) << "the second is open, the first closed";
    EXPECT_EQ(f.model.searchText(), "select");
    EXPECT_EQ(f.listed(), std::vector<std::string>{"⌘ A"}) << "the new rows do not match the search";
    f.model.setSearchText("NEW");
    EXPECT_EQ(f.listed(), (std::vector<std::string>{"Tab", "Tab"}));
    EXPECT_EQ(SpokenShortcuts().shortcuts(), list) << "saved";
}

TEST(ShortcutsPaneModel, OneRowIsOpenAtATime) {
    ShortcutsModelFixture f;
    const auto a = f.shortcuts.shortcuts()[0].id, b = f.shortcuts.shortcuts()[1].id;
    f.model.toggleEdit(a);
    EXPECT_EQ(f.model.editingShortcutId(), a);
    f.model.toggleEdit(b);
    EXPECT_EQ(f.model.editingShortcutId(), b);
    f.model.toggleEdit(b);
    EXPECT_EQ(f.model.editingShortcutId(), std::nullopt);
}

TEST(ShortcutsPaneModel, ResetAsksAndRestoresTheBuiltInsOnlyOnReset) {
    ShortcutsModelFixture f;
    f.shortcuts.setShortcuts({shortcut("Tab", {"mine"})});
    f.model.add();
    const auto open = f.model.editingShortcutId();
    std::filesystem::remove(f.file());

    f.alerts.answers = {1};
    EXPECT_FALSE(f.model.reset());
    ASSERT_EQ(f.alerts.shown.size(), 1u);
    EXPECT_EQ(f.alerts.shown[0], (velto::Alert{velto::Alert::Style::warning,
                                               "Reset spoken shortcuts to defaults?",
                                               "Discards your edits and restores the 10 built-in shortcuts (press tab, press return, "
                                               "select all, etc.).",
                                               {"Reset", "Cancel"}}));
    EXPECT_EQ(f.shortcuts.shortcuts().size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(f.file())) << "Cancel writes nothing";

    f.alerts.answers = {0};
    f.model.setSearchText("x");
    EXPECT_TRUE(f.model.reset());
    EXPECT_EQ(f.shortcuts.shortcuts(), SpokenShortcuts::defaults());
    EXPECT_EQ(SpokenShortcuts().shortcuts(), SpokenShortcuts::defaults()) << "saved";
    EXPECT_EQ(f.model.editingShortcutId(), open) << "kept, though no row carries it now";
    EXPECT_EQ(f.model.searchText(), "x");
}

TEST(ShortcutRowModel, CommitsTheCommaSeparatedPiecesOfADraft) {
    const std::vector<std::string> current{"old one", "old two"};
    struct Case {
        const char* draft;
        std::vector<std::string> phrases;
    };
    const Case cases[] = {
        {" press tab ,, next field , ", {"press tab", "next field"}},
        {"Press Tab,press tab,press tab", {"Press Tab", "press tab", "press tab"}},
        {"\tpress\ntab\n,\u00A0hit enter", {"press\ntab", "hit enter"}},  // inner breaks stay
        {"press tab; tab key", {"press tab; tab key"}},                   // only the comma separates
        {" , ,, \n", {"old one", "old two"}},
        {"", {"old one", "old two"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draft);
        EXPECT_EQ(ShortcutRowModel::committedPhrases(c.draft, current), c.phrases);
    }
}

TEST(ShortcutRowModel, ShowsPhrasesHitsAndPresets) {
    const std::vector<std::string> phrases{"press tab", "tab key"};
    EXPECT_EQ(ShortcutRowModel::phraseSummary(phrases), "press tab \u00B7 tab key");
    EXPECT_EQ(ShortcutRowModel::draftText(phrases), "press tab, tab key");
    EXPECT_EQ(ShortcutRowModel::hitsBadgeText(0), std::nullopt);
    EXPECT_EQ(ShortcutRowModel::hitsBadgeText(-3), std::nullopt);
    EXPECT_EQ(ShortcutRowModel::hitsBadgeText(12), "12\u00D7");
    EXPECT_EQ(ShortcutRowModel::hitsBadgeText(1234567), "1234567\u00D7");

    const SpokenShortcut before{platform::sys::Uuid::random(), phrases, 99, 7, "F13", false, 4};
    const auto& redo = velto::KeystrokePreset::all()[12];
    SpokenShortcut after = before;
    after.keycode = 6;
    after.modifiers = 0x120000;
    after.displayName = "\u2318 \u21E7 Z";
    EXPECT_EQ(ShortcutRowModel::withPreset(before, redo), after);
}
