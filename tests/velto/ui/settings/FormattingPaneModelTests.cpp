#include <gtest/gtest.h>

#include <QSignalSpy>

#include "SettingsFixture.h"
#include "velto/core/settings/formatting/FormattingPaneModel.h"
#include "velto/core/settings/formatting/ProfileEditorModel.h"

using velto::FormattingPaneModel;
using velto::FormattingProfile;
using velto::FormattingRules;
using velto::ProfileEditorModel;
using velto::VeltoBadgeTone;
using Rules = FormattingProfile::Rules;

namespace {

struct FormattingModel : ::testing::Test, testsupport::SettingsFixture {
    FormattingPaneModel model{formatting, alerts};
    ProfileEditorModel editor;

    static FormattingProfile profile(std::string id, std::vector<std::string> bundleIds = {}, Rules rules = {}) {
        return {.id = id, .name = id, .symbol = "globe", .bundleIds = std::move(bundleIds), .rules = rules};
    }
    std::vector<FormattingProfile> store(std::vector<FormattingProfile> list) {
        formatting.setProfiles(list);
        formatting.save();
        return list;
    }
    static std::vector<FormattingProfile> onDisk() { return FormattingRules().profiles(); }
    // The editor on the selected profile, as the pane gives it.
    void bindEditor() { editor.setBinding(model.selectedBinding().value()); }
};

TEST_F(FormattingModel, RowLabelsAndModeBadges) {
    struct AppsCase {
        FormattingProfile profile;
        const char* label;
    } apps[] = {
        {profile("x"), "no apps configured"},
        {profile("x", {"org.gnome.gedit"}), "1 apps"},
        {profile("x", {"a", "b", "c"}), "3 apps"},
        {profile("default", {"a", "b"}), "Fallback for everything else"},
        {profile("default"), "Fallback for everything else"},
    };
    for (const auto& c : apps) EXPECT_EQ(FormattingPaneModel::appsLabel(c.profile), c.label);

    struct BadgeCase {
        Rules rules;
        FormattingPaneModel::Badge badge;
    } badges[] = {
        {{.capitalizeSentences = true, .addTrailingPunctuation = true, .preserveTokens = true}, {"raw", VeltoBadgeTone::warn}},
        {{.preserveTokens = true}, {"raw", VeltoBadgeTone::warn}},
        {{.capitalizeSentences = true, .addTrailingPunctuation = true}, {"full", VeltoBadgeTone::sonic}},
        {{.capitalizeSentences = true, .smartQuotes = true}, {"casual", VeltoBadgeTone::neutral}},
        {{.addTrailingPunctuation = true}, {"casual", VeltoBadgeTone::neutral}},
        {{}, {"casual", VeltoBadgeTone::neutral}},
    };
    for (const auto& c : badges) EXPECT_EQ(FormattingPaneModel::badge(c.rules), c.badge);
}

TEST_F(FormattingModel, SelectionStartsAtCodeElseTheFirstProfile) {
    EXPECT_EQ(model.selectedID(), "code");
    model.selectionStart();
    EXPECT_EQ(model.selectedID(), "code");
    EXPECT_EQ(model.selectedIndex(), 0u);

    store({profile("mail"), profile("chat")});
    FormattingPaneModel withoutCode(formatting, alerts);
    withoutCode.selectionStart();
    EXPECT_EQ(withoutCode.selectedID(), "mail");

    store({});
    FormattingPaneModel empty(formatting, alerts);
    empty.selectionStart();
    EXPECT_EQ(empty.selectedID(), "code");
    EXPECT_FALSE(empty.selectedBinding());
}

TEST_F(FormattingModel, ResetAsksThenRestoresTheDefaultsAndSelectsCode) {
    store({profile("custom", {"a"}), profile("code")});
    const auto before = onDisk();
    model.select("custom");

    alerts.answers = {1, 2};
    QSignalSpy writes(&formatting, &FormattingRules::profilesChanged);
    EXPECT_FALSE(model.resetToDefaults());
    EXPECT_FALSE(model.resetToDefaults());
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(onDisk(), before);
    EXPECT_EQ(model.selectedID(), "custom");

    alerts.answers = {0};
    EXPECT_TRUE(model.resetToDefaults());
    EXPECT_EQ(onDisk(), FormattingRules::defaults());
    EXPECT_EQ(model.selectedID(), "code");
    const velto::Alert expected{.style = velto::Alert::Style::warning,
                                .messageText = "Restore default formatting profiles?",
                                .informativeText =
                                    "Replaces every profile with the built-in defaults (code editors, terminals, chat, "
                                    "writing, mail, default). Custom profiles and rule changes will be lost.",
                                .buttons = {"Restore", "Cancel"}};
    EXPECT_EQ(alerts.shown.back(), expected);
}

TEST_F(FormattingModel, ABindingWhosePositionIsGoneAfterAResetFailsNothing) {
    std::vector<FormattingProfile> list;
    for (int i = 0; i < 8; ++i) list.push_back(profile("p" + std::to_string(i), {"x"}));
    store(list);
    model.select("p7");
    bindEditor();
    alerts.answers = {0};
    model.resetToDefaults();

    EXPECT_FALSE(editor.profile());
    QSignalSpy writes(&formatting, &FormattingRules::profilesChanged);
    editor.setRule(&Rules::smartQuotes, true);
    editor.removeBundle("x");
    editor.setNewBundleID("y");
    editor.addBundle();
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(editor.newBundleID(), "y");
    EXPECT_EQ(onDisk(), FormattingRules::defaults());
}

TEST_F(FormattingModel, AddingBundleIdsTrimsAndRefusesEmptyAndListedOnes) {
    store({profile("code", {"org.kde.kate"})});
    bindEditor();
    QSignalSpy writes(&formatting, &FormattingRules::profilesChanged);

    for (const char* refused : {"", "   ", "\n", " org.kde.kate\n"}) {
        editor.setNewBundleID(refused);
        editor.addBundle();
        EXPECT_EQ(editor.newBundleID(), refused);
    }
    EXPECT_EQ(writes.count(), 0);

    for (const char* added : {"  code.Desktop \n", "ORG.KDE.KATE", "not a bundle id"}) {
        editor.setNewBundleID(added);
        editor.addBundle();
        EXPECT_EQ(editor.newBundleID(), "");
    }
    EXPECT_EQ(writes.count(), 3);
    EXPECT_EQ(onDisk()[0].bundleIds, (std::vector<std::string>{"org.kde.kate", "code.Desktop", "ORG.KDE.KATE", "not a bundle id"}));
}

TEST_F(FormattingModel, RemovingABundleIdRemovesEveryCopyInOneWrite) {
    store({profile("code", {"a", "b", "a", "c"})});
    bindEditor();
    QSignalSpy writes(&formatting, &FormattingRules::profilesChanged);
    editor.removeBundle("a");
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(onDisk()[0].bundleIds, (std::vector<std::string>{"b", "c"}));
}

TEST_F(FormattingModel, TheDraftStaysWhenTheEditorMovesToAnotherProfile) {
    store({profile("code"), profile("chat")});
    bindEditor();
    editor.setNewBundleID("half");
    model.select("chat");
    bindEditor();
    EXPECT_EQ(editor.newBundleID(), "half");
    editor.addBundle();
    EXPECT_EQ(onDisk()[1].bundleIds, std::vector<std::string>{"half"});
    EXPECT_TRUE(onDisk()[0].bundleIds.empty());
}

TEST_F(FormattingModel, SwitchesWriteOneFieldAndDimRowsUnderPreserveTokens) {
    store({profile("code", {}, {.stripFillers = true})});
    bindEditor();
    editor.setRule(&Rules::preserveTokens, true);
    EXPECT_EQ(onDisk()[0].rules, (Rules{.stripFillers = true, .preserveTokens = true}));

    const Rules preserving{.preserveTokens = true};
    const bool dimmedExpected[] = {false, true, true, true, true, false};
    for (std::size_t i = 0; i < ProfileEditorModel::ruleRows.size(); ++i) {
        SCOPED_TRACE(ProfileEditorModel::ruleRows[i].title);
        EXPECT_EQ(ProfileEditorModel::dimmed(ProfileEditorModel::ruleRows[i], preserving), dimmedExpected[i]);
        EXPECT_FALSE(ProfileEditorModel::dimmed(ProfileEditorModel::ruleRows[i], Rules{}));
    }
}

TEST_F(FormattingModel, PreviewIsTheSampleAsTheRulesWriteIt) {
    const std::string sample = ProfileEditorModel::previewSample;
    EXPECT_EQ(sample.size(), 186u);
    EXPECT_EQ(ProfileEditorModel::preview({}), sample);
    for (const auto& p : FormattingRules::defaults()) {
        SCOPED_TRACE(p.id);
        EXPECT_EQ(ProfileEditorModel::preview(p.rules), FormattingRules::apply(p.rules, sample));
    }
    EXPECT_NE(ProfileEditorModel::preview(FormattingRules::defaultFallback().rules), sample);
}

TEST_F(FormattingModel, FallbackProfileTexts) {
    EXPECT_EQ(std::string(ProfileEditorModel::subtitle(FormattingRules::defaultFallback())),
              "Used when the focused application's ID doesn't match any other profile.");
    EXPECT_EQ(std::string(ProfileEditorModel::subtitle(profile("code"))),
              "Applies when the focused application's ID (desktop file id or WM_CLASS) is one of those below.");
}

}  // namespace
