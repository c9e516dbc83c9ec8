#pragma once

#include <QObject>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "velto/core/FormattingProfile.h"
#include "velto/core/kit/VeltoBadgeLayout.h"
#include "velto/core/settings/TooLargeToSave.h"

namespace velto {

class AlertPresenting;
class FormattingPaneModel;
class FormattingRules;

// A profile of the pane's store by its position, checked on every read and
// write: once the position is gone (after a reset) reads give nothing and
// writes do nothing.
class ProfileBinding {
public:
    ProfileBinding() = default;
    ProfileBinding(FormattingPaneModel& pane, std::size_t index) : pane_(&pane), index_(index) {}

    std::optional<FormattingProfile> read() const;
    // Hands the whole profile to the pane's update; false when the store refused it.
    bool write(const FormattingProfile& profile, TooLargeToSave::Change change = TooLargeToSave::Change::additionOrEdit) const;

private:
    FormattingPaneModel* pane_ = nullptr;
    std::size_t index_ = 0;
};

// The formatting pane's selection, its reset and the texts its rows derive
// from a profile. Main thread only.
class FormattingPaneModel : public QObject {
    Q_OBJECT

public:
    static constexpr const char* initialSelection = "code";
    static constexpr const char* fallbackId = "default";

    static constexpr const char* resetMessage = "Restore default formatting profiles?";
    static constexpr const char* resetInformative =
        "Replaces every profile with the built-in defaults (code editors, terminals, chat, writing, mail, default). Custom profiles "
        "and rule changes will be lost.";
    static constexpr const char* resetButton = "Restore";
    // What the alerts call the store: when it refused an edit as too large to
    // save, and at the first change to a store whose file is not written.
    static constexpr const char* storeSubject = "the formatting profiles";
    // Said when the store refused an edit as too large to save.
    static constexpr const char* tooLargeAdvice = "Remove application IDs you no longer need, then try again.";

    struct Badge {
        std::string_view label;
        VeltoBadgeTone tone;
        bool operator==(const Badge&) const = default;
    };

    // The store and the alerts must outlive the model.
    FormattingPaneModel(FormattingRules& store, AlertPresenting& alerts, QObject* parent = nullptr);

    FormattingRules& store() const { return store_; }

    static std::string appsLabel(const FormattingProfile& profile);
    static Badge badge(const FormattingProfile::Rules& rules);

    const std::string& selectedID() const { return selectedID_; }
    void select(const std::string& id);
    // The pane came on screen: keeps a selection that names a profile, else
    // takes the first profile (or "code" with none).
    void selectionStart();
    // The position of the first profile with the selected id.
    std::optional<std::size_t> selectedIndex() const;
    // A binding to that position, or nothing when no profile is selected.
    std::optional<ProfileBinding> selectedBinding();
    // Hands the profile to the store, which replaces the one with its id and
    // saves. A change the store refuses as too large to save is said in an
    // alert, after changeRefused, and answered with false; `change` says
    // whether it only removed something. Here and in the reset, the first
    // change in a run to a store whose file is not written says so in an alert.
    bool update(const FormattingProfile& profile, TooLargeToSave::Change change = TooLargeToSave::Change::additionOrEdit);
    // Asks first; on "Restore" the built-in profiles, and "code" selected.
    // Whether they were restored.
    bool resetToDefaults();

signals:
    void selectionChanged();
    // The store refused a change made here: what the pane shows of it goes
    // back to the store's values.
    void changeRefused();

private:
    // Says once in a run that changes to the store are not saved, when they are not.
    void changeMade();

    FormattingRules& store_;
    AlertPresenting& alerts_;
    std::string selectedID_ = initialSelection;
};

}  // namespace velto
