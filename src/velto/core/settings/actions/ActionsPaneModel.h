#pragma once

#include <QObject>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/sys/Uuid.h"
#include "velto/core/Action.h"
#include "velto/core/settings/TooLargeToSave.h"

namespace platform::desktop {
class Workspace;
}

namespace velto {

class ActionExecutor;
class ActionRegistry;
class AlertPresenting;
class MainTask;

// The voice actions pane's view-local state (selection, the add-phrase draft)
// and every edit it and its editor make. Each edit goes to the registry, which
// writes actions.json before returning. Main thread only.
class ActionsPaneModel : public QObject {
    Q_OBJECT

public:
    static constexpr const char* unnamed = "(unnamed)";
    static constexpr const char* newActionPhrase = "new action phrase";
    static constexpr const char* newActionBody = "-- AppleScript runs in the foreground:\ndisplay notification \"Hello from Ravik\"";

    static constexpr const char* deleteMessage = "Delete this action?";
    static constexpr const char* deleteInformativeStart = "\u201C";
    static constexpr const char* deleteInformativeEnd = "\u201D will be removed from actions.json.";
    static constexpr const char* deleteButton = "Delete";
    static constexpr const char* resetMessage = "Restore default actions?";
    static constexpr const char* resetInformative =
        "Replaces every action you've added or edited with the built-in defaults (open Claude Code, open Codex, open Terminal, open "
        "Chrome). This can't be undone.";
    static constexpr const char* resetButton = "Restore";
    // What the alerts call the registry: when it refused a new action or an edit
    // as too large to save, and at the first change to a registry whose file is not written.
    static constexpr const char* storeSubject = "the voice actions";
    // Said when the registry refused a new action or an edit as too large to save.
    static constexpr const char* tooLargeAdvice = "Remove actions you no longer need or shorten a long script, then try again.";

    // The registry, alerts, workspace and executor must outlive the model.
    ActionsPaneModel(ActionRegistry& registry, AlertPresenting& alerts, platform::desktop::Workspace& workspace, ActionExecutor& executor,
                     QObject* parent = nullptr);

    ActionRegistry& registry() const { return registry_; }

    // The first phrase, even an empty one; "(unnamed)" only without phrases.
    static std::string displayName(const Action& action);
    static Action makeNewAction();

    const std::optional<platform::sys::Uuid>& selectedID() const { return selectedID_; }
    // The first stored action with the selected id; found once, then at the
    // place it was found while only this model's edits change the list.
    std::optional<Action> selectedAction() const;
    const std::string& draftPhrase() const { return draftPhrase_; }
    void setDraftPhrase(std::string text);

    // The pane came on screen: with nothing selected, the first action.
    void showStep();
    void select(const platform::sys::Uuid& id);
    void addNewAction();
    // The built-in list without asking (the empty state's button).
    void restoreDefaults();
    // Asks first; whether the list was restored.
    bool resetToDefaults();
    void revealActionsFile();
    // Runs the action once on the main loop; the shell waits off the main
    // thread. The result is dropped. The task is returned for waiting on.
    std::shared_ptr<MainTask> test(const Action& action);
    // Asks first; the selection moves to the next action, else the previous.
    void deleteAction(const Action& action);

    // The editor's edits of the selected action as stored now; each writes
    // the whole action once. A stale phrase index does nothing. Here and in
    // addNewAction, a change the registry refuses as too large to save is said
    // in an alert, after changeRefused; a phrase it refused stays in the draft.
    // In every change, the first one in a run to a registry whose file is not
    // written says so in an alert.
    bool canAdd() const;
    void addPhrase();
    void setPhrase(std::size_t index, const std::string& text);
    void removePhrase(std::size_t index);
    void setType(ActionType type);
    void setBody(const std::string& body);

signals:
    void selectionChanged();
    void draftPhraseChanged();
    // The registry refused a change made here: what the pane shows of it goes
    // back to the registry's values.
    void changeRefused();

private:
    void setSelection(std::optional<platform::sys::Uuid> id);
    void selectFirst();
    void refused(TooLargeToSave::Change change = TooLargeToSave::Change::additionOrEdit);
    // Says once in a run that changes to the registry are not saved, when they are not.
    void changeMade();
    // False when the registry refused the edit.
    template <class Edit>
    bool editSelected(Edit edit);

    ActionRegistry& registry_;
    AlertPresenting& alerts_;
    platform::desktop::Workspace& workspace_;
    ActionExecutor& executor_;
    std::optional<platform::sys::Uuid> selectedID_;
    // Where the selected action was found. An edit made here replaces it in
    // place; any other change of the list may move it, or put a twin before it.
    mutable std::optional<std::size_t> selectedAt_;
    bool editing_ = false;
    std::string draftPhrase_;
};

}  // namespace velto
