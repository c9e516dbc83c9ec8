#pragma once

#include <QObject>
#include <array>
#include <string>

#include "velto/core/FormattingProfile.h"
#include "velto/core/settings/formatting/FormattingPaneModel.h"

namespace velto {

// The profile editor's edits through its binding, the add field's draft and
// the texts it derives from the profile. Survives a change of the selected
// profile: only the binding moves. Main thread only.
class ProfileEditorModel : public QObject {
    Q_OBJECT

public:
    struct RuleRow {
        const char* title;
        const char* description;
        bool FormattingProfile::Rules::*field;
        bool dimmedByPreserveTokens;
    };
    static constexpr std::array<RuleRow, 6> ruleRows{{
        {"Preserve raw tokens",
         "Code-editor / terminal mode - disables capitalize, smart quotes, trailing punctuation. Newline commands still work.",
         &FormattingProfile::Rules::preserveTokens, false},
        {"Auto-capitalize sentences", "Capitalize first letter of each sentence.", &FormattingProfile::Rules::capitalizeSentences, true},
        {"Add ending punctuation", "Period at the end (question mark if the sentence starts with who/what/how/etc).",
         &FormattingProfile::Rules::addTrailingPunctuation, true},
        {"Smart quotes & em dashes", "Curly quotes, em-dash from \"--\".", &FormattingProfile::Rules::smartQuotes, true},
        {"Strip filler words", "Removes \"um\", \"uh\", \"like\", \"you know\".", &FormattingProfile::Rules::stripFillers, true},
        {"Spoken newline commands", "\"new line\" \u2192 newline, \"new paragraph\" \u2192 blank line.",
         &FormattingProfile::Rules::newlineCommands, false},
    }};

    static constexpr const char* previewSample =
        "thanks for the deep review on the API schema um I agree the trigger field should accept either a string or a regex literal "
        "new paragraph the LLM fallback should be gated behind an opt in";
    static constexpr const char* fallbackSubtitle = "Used when the focused application's ID doesn't match any other profile.";
    static constexpr const char* profileSubtitle = "Applies when the focused application's ID (desktop file id or WM_CLASS) is one of those below.";
    static constexpr const char* fallbackNote = "This profile catches anything not matched by another. It has no application-ID list.";

    explicit ProfileEditorModel(QObject* parent = nullptr) : QObject(parent) {}

    // Moves the editor to another profile; the draft stays.
    void setBinding(ProfileBinding binding);
    std::optional<FormattingProfile> profile() const { return binding_.read(); }

    static bool isFallback(const FormattingProfile& profile) { return profile.id == FormattingPaneModel::fallbackId; }
    // "Also matches here: gnome-terminal, konsole", the Linux identifiers that
    // stand for the profile's stored ones; empty when there are none.
    static std::string linuxMatches(const FormattingProfile& profile);
    static const char* subtitle(const FormattingProfile& profile) { return isFallback(profile) ? fallbackSubtitle : profileSubtitle; }
    // Whether the row's switch is faded and ignores clicks.
    static bool dimmed(const RuleRow& row, const FormattingProfile::Rules& rules) {
        return row.dimmedByPreserveTokens && rules.preserveTokens;
    }
    // The sample as the rules write it.
    static std::string preview(const FormattingProfile::Rules& rules);

    const std::string& newBundleID() const { return newBundleID_; }
    void setNewBundleID(std::string text);
    // The trimmed draft appended and the draft cleared; an empty or already
    // listed identifier, or one the store refused, changes nothing and keeps
    // the draft.
    void addBundle();
    // Every entry equal to the identifier, in one write.
    void removeBundle(const std::string& bundleId);
    void setRule(bool FormattingProfile::Rules::*field, bool on);

signals:
    void newBundleIDChanged();

private:
    ProfileBinding binding_;
    std::string newBundleID_;
};

}  // namespace velto
