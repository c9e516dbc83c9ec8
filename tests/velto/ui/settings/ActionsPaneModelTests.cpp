#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ActionsPaneFixture.h"
#include "support/qt/AwaitTask.h"
#include "velto/core/MainTask.h"
#include "velto/core/settings/actions/ActionsPaneLayout.h"

using testsupport::ActionsPaneFixture;
using velto::Action;
using velto::ActionsPaneModel;
using velto::ActionType;

namespace {

struct ActionsModel : ::testing::Test, ActionsPaneFixture {};

TEST_F(ActionsModel, DisplayNamesAndTypeTexts) {
    EXPECT_EQ(ActionsPaneModel::displayName(action({"open mail", "mail"})), "open mail");
    EXPECT_EQ(ActionsPaneModel::displayName(action({"", "mail"})), "");
    EXPECT_EQ(ActionsPaneModel::displayName(action({})), "(unnamed)");

    struct Case {
        ActionType type;
        const char *label, *symbol, *caption, *hint;
        velto::VeltoBadgeTone tone;
    } cases[] = {
        {ActionType::applescript, "AppleScript", "applescript", "Script", "activate or terminal forms only", velto::VeltoBadgeTone::sonic},
        {ActionType::shell, "Shell", "terminal", "Command", "runs in /bin/zsh -lc", velto::VeltoBadgeTone::neutral},
        {ActionType::url, "URL", "globe", "URL", "opened with xdg-open", velto::VeltoBadgeTone::neutral},
    };
    for (const auto& c : cases) {
        const auto texts = velto::ActionTypeTexts::of(c.type);
        SCOPED_TRACE(c.label);
        EXPECT_STREQ(texts.label, c.label);
        EXPECT_STREQ(texts.symbol, c.symbol);
        EXPECT_STREQ(texts.bodyCaption, c.caption);
        EXPECT_STREQ(texts.bodyHint, c.hint);
        EXPECT_EQ(texts.badgeTone, c.tone);
    }
}

TEST_F(ActionsModel, ShowStepSelectsTheFirstActionOnlyWhenNothingIsSelected) {
    auto list = store({action({"a"}), action({"b"})});
    model.showStep();
    EXPECT_EQ(model.selectedID(), list[0].id);
    model.select(list[1].id);
    model.showStep();
    EXPECT_EQ(model.selectedID(), list[1].id);

    ActionsPaneFixture empty;
    empty.store({});
    empty.model.showStep();
    EXPECT_FALSE(empty.model.selectedID());
}

TEST_F(ActionsModel, NewActionIsAppendedSavedAndSelectedWithAnEmptyDraft) {
    auto list = store({action({"a"})});
    model.setDraftPhrase("half typed");
    model.addNewAction();

    const auto saved = onDisk();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0], list[0]);
    const Action& made = saved[1];
    EXPECT_EQ(made.phrases, std::vector<std::string>{"new action phrase"});
    EXPECT_EQ(made.type, ActionType::applescript);
    EXPECT_EQ(made.body, "-- AppleScript runs in the foreground:\ndisplay notification \"Hello from Ravik\"");
    EXPECT_EQ(model.selectedID(), made.id);
    EXPECT_EQ(model.draftPhrase(), "");
    EXPECT_EQ(model.selectedAction(), made);
}

TEST_F(ActionsModel, RestoringAsksAndAnyAnswerButTheFirstChangesNothing) {
    auto list = store({action({"mine"})});
    model.select(list[0].id);
    model.setDraftPhrase("kept");

    alerts.answers = {1, 2};
    EXPECT_FALSE(model.resetToDefaults());
    EXPECT_FALSE(model.resetToDefaults());  // an answer past the buttons (the window closed)
    EXPECT_EQ(onDisk(), list);
    EXPECT_EQ(model.selectedID(), list[0].id);

    alerts.answers = {0};
    EXPECT_TRUE(model.resetToDefaults());
    EXPECT_EQ(onDisk(), velto::ActionRegistry::defaults());
    EXPECT_EQ(model.selectedID(), velto::ActionRegistry::defaults().front().id);
    EXPECT_EQ(model.draftPhrase(), "kept");

    ASSERT_EQ(alerts.shown.size(), 3u);
    const velto::Alert expected{.style = velto::Alert::Style::warning,
                                .messageText = "Restore default actions?",
                                .informativeText =
                                    "Replaces every action you've added or edited with the built-in defaults (open "
                                    "Claude Code, open Codex, open Terminal, open Chrome). This can't be undone.",
                                .buttons = {"Restore", "Cancel"}};
    EXPECT_EQ(alerts.shown[0], expected);

    // The empty state's restore asks nothing.
    store({});
    model.restoreDefaults();
    EXPECT_EQ(actions.actions(), velto::ActionRegistry::defaults());
    EXPECT_EQ(alerts.shown.size(), 3u);
}

TEST_F(ActionsModel, DeletingAsksThenMovesTheSelectionNextElsePreviousElseNone) {
    struct Case {
        const char* name;
        std::size_t count, deleted;
        std::optional<std::size_t> selectedAfter;
    } cases[] = {{"middle", 3, 1, 2}, {"last", 3, 2, 1}, {"first", 3, 0, 1}, {"only", 1, 0, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Action> list;
        for (std::size_t i = 0; i < c.count; ++i) list.push_back(action({"phrase " + std::to_string(i)}));
        store(list);
        model.select(list[c.deleted].id);

        alerts.answers = {1};
        model.deleteAction(list[c.deleted]);
        EXPECT_EQ(onDisk(), list);

        alerts.answers = {0};
        model.deleteAction(list[c.deleted]);
        auto expected = list;
        expected.erase(expected.begin() + std::ptrdiff_t(c.deleted));
        EXPECT_EQ(onDisk(), expected);
        EXPECT_EQ(model.selectedID(), c.selectedAfter ? std::optional(list[*c.selectedAfter].id) : std::nullopt);
    }
    EXPECT_EQ(alerts.shown.back().messageText, "Delete this action?");
    EXPECT_EQ(alerts.shown.back().informativeText, "\u201Cphrase 0\u201D will be removed from actions.json.");
    EXPECT_EQ(alerts.shown.back().buttons, (std::vector<std::string>{"Delete", "Cancel"}));

    alerts.answers = {1};
    model.deleteAction(action({}));
    EXPECT_EQ(alerts.shown.back().informativeText, "\u201C(unnamed)\u201D will be removed from actions.json.");
}

TEST_F(ActionsModel, DeletingAnIdSharedByTwoActionsRemovesBothAndSelectsFromTheFirst) {
    auto twin = action({"twin"});
    auto other = action({"other"});
    auto list = store({twin, other, twin, action({"last"})});
    model.select(twin.id);
    EXPECT_EQ(model.selectedAction(), twin);
    alerts.answers = {0};
    model.deleteAction(twin);
    EXPECT_EQ(onDisk(), (std::vector<Action>{other, list[3]}));
    EXPECT_EQ(model.selectedID(), other.id);
}

TEST_F(ActionsModel, EditsGoToTheFirstActionWithTheSelectedIdAfterTheListChanged) {
    auto twin = action({"first twin"});
    auto later = twin;
    later.phrases = {"second twin"};
    auto other = action({"other"});
    store({other, twin, later});
    model.select(twin.id);
    model.setPhrase(0, "edited");
    EXPECT_EQ(model.selectedAction()->phrases[0], "edited");

    // A removal and an insertion move the twins: the edits follow the first of them.
    ASSERT_TRUE(actions.remove(other.id));
    model.setBody("once");
    later.body = "before";
    auto moved = actions.actions();
    moved.insert(moved.begin(), later);
    store(moved);
    model.setBody("twice");
    const auto stored = onDisk();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].body, "twice");
    EXPECT_EQ(stored[1].phrases[0], "edited");
    EXPECT_EQ(stored[1].body, "once");
    EXPECT_EQ(stored[2].phrases[0], "second twin");
}

TEST_F(ActionsModel, AddingAPhraseTrimsTheDraftAndRefusesBlankOnes) {
    auto list = store({action({"first"})});
    model.select(list[0].id);

    for (const char* blank : {"", "   ", " \n\t "}) {
        model.setDraftPhrase(blank);
        EXPECT_FALSE(model.canAdd());
        model.addPhrase();
        EXPECT_EQ(model.draftPhrase(), blank);
    }
    EXPECT_EQ(onDisk(), list);

    model.setDraftPhrase("  \nOpen Mail \t");
    EXPECT_TRUE(model.canAdd());
    model.addPhrase();
    model.setDraftPhrase("Open Mail");
    model.addPhrase();
    EXPECT_EQ(onDisk()[0].phrases, (std::vector<std::string>{"first", "Open Mail", "Open Mail"}));
    EXPECT_EQ(model.draftPhrase(), "");
}

TEST_F(ActionsModel, RemovingPhrasesKeepsTheLastOneAsAnEmptyPhrase) {
    auto list = store({action({"one", "two", "three"})});
    model.select(list[0].id);
    model.removePhrase(1);
    EXPECT_EQ(onDisk()[0].phrases, (std::vector<std::string>{"one", "three"}));
    model.removePhrase(0);
    model.removePhrase(0);
    EXPECT_EQ(onDisk()[0].phrases, std::vector<std::string>{""});
    EXPECT_EQ(ActionsPaneModel::displayName(onDisk()[0]), "");
}

TEST_F(ActionsModel, StalePhraseIndicesAndSelectionsDoNothing) {
    auto list = store({action({"one"}), action({"two"})});
    model.select(list[0].id);
    QSignalSpy writes(&actions, &velto::ActionRegistry::actionsChanged);
    model.setPhrase(1, "x");
    model.removePhrase(5);
    model.select(platform::sys::Uuid::random());
    EXPECT_FALSE(model.selectedAction());
    model.setBody("x");
    model.setType(ActionType::url);
    model.setDraftPhrase("x");
    model.addPhrase();
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(onDisk(), list);
}

TEST_F(ActionsModel, EveryEditWritesTheWholeActionOnce) {
    auto list = store({action({"o"}, ActionType::applescript, "script text")});
    model.select(list[0].id);
    QSignalSpy writes(&actions, &velto::ActionRegistry::actionsChanged);

    std::string typed = "o";
    for (char c : std::string("pen")) model.setPhrase(0, typed += c);
    EXPECT_EQ(writes.count(), 3);
    model.setPhrase(0, " open  ");  // untrimmed
    EXPECT_EQ(onDisk()[0].phrases, std::vector<std::string>{" open  "});

    model.setType(ActionType::url);
    model.setType(ActionType::url);  // the selected tile again
    EXPECT_EQ(writes.count(), 6);
    EXPECT_EQ(onDisk()[0].type, ActionType::url);
    EXPECT_EQ(onDisk()[0].body, "script text");  // the body stays with the new type

    model.setBody("https://example.org");
    EXPECT_EQ(onDisk()[0].body, "https://example.org");
}

TEST_F(ActionsModel, AChangeThatWouldMakeTheFileTooLargeIsRefusedSaidAndKeepsTheDraft) {
    const auto file = home.directory.path() / "Velto" / velto::ActionRegistry::fileName;
    std::vector<Action> list;
    testsupport::fillToLimit(file, velto::ActionRegistry::maxFileBytes,
                             [&](std::size_t n) { list = store({action({"long"}, ActionType::shell, std::string(n, 'b'))}); });
    model.select(list[0].id);
    const std::string before = testsupport::readText(file);
    QSignalSpy refusals(&model, &ActionsPaneModel::changeRefused);

    alerts.answers = {0, 0, 0};
    model.addNewAction();
    model.setDraftPhrase("another phrase");
    model.addPhrase();
    model.setBody(list[0].body + "b");
    EXPECT_EQ(refusals.count(), 3);
    ASSERT_EQ(alerts.shown.size(), 3u);
    EXPECT_EQ(alerts.shown[0].messageText, "This change would leave the voice actions too large to save");
    EXPECT_EQ(alerts.shown[0].informativeText,
              "actions.json can hold at most 4 MB: a larger file could not be read when Ravik starts, so the change was not made. "
              "Remove actions you no longer need or shorten a long script, then try again.");
    EXPECT_EQ(actions.actions(), list);
    EXPECT_EQ(model.selectedID(), list[0].id);
    EXPECT_EQ(model.draftPhrase(), "another phrase");
    EXPECT_EQ(testsupport::readText(file), before);

    // A shorter script fits.
    model.setBody("short");
    EXPECT_EQ(onDisk()[0].body, "short");
    EXPECT_EQ(alerts.shown.size(), 3u);
}

TEST_F(ActionsModel, RevealShowsTheActionsFile) {
    model.revealActionsFile();
    EXPECT_EQ(workspace.revealed, std::vector{actions.actionsFileURL()});
}

TEST_F(ActionsModel, TestingRunsTheBodyByItsTypeAndChangesNothing) {
    auto marker = home.directory.path() / "ran";
    auto list = store({action({"shell"}, ActionType::shell, "echo hi > '" + marker.string() + "'"),
                       action({"url"}, ActionType::url, "https://example.org/a"), action({"bad"}, ActionType::url, ""),
                       action({"script"}, ActionType::applescript, "this is not a script")});
    model.select(list[1].id);
    for (const auto& a : list) testsupport::awaitTask(model.test(a)->completion());

    EXPECT_TRUE(std::filesystem::exists(marker));
    EXPECT_EQ(urlOpener->opened, std::vector<std::string>{"https://example.org/a"});
    EXPECT_EQ(onDisk(), list);
    EXPECT_EQ(model.selectedID(), list[1].id);
}

}  // namespace
