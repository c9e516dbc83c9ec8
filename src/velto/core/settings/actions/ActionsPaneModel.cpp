#include "velto/core/settings/actions/ActionsPaneModel.h"

#include <QScopedValueRollback>
#include <algorithm>

#include "platform/desktop/Workspace.h"
#include "velto/core/ActionExecutor.h"
#include "velto/core/ActionRegistry.h"
#include "velto/core/CharacterClasses.h"
#include "velto/core/MainTask.h"
#include "velto/core/kit/AlertPresenting.h"
#include "velto/core/settings/RefusedStore.h"
#include "velto/core/settings/TooLargeToSave.h"

namespace velto {

ActionsPaneModel::ActionsPaneModel(ActionRegistry& registry, AlertPresenting& alerts, platform::desktop::Workspace& workspace,
                                   ActionExecutor& executor, QObject* parent)
    : QObject(parent), registry_(registry), alerts_(alerts), workspace_(workspace), executor_(executor) {
    // Made before any pane's connection: a pane told of a change finds the place dropped already.
    connect(&registry_, &ActionRegistry::actionsChanged, this, [this] {
        if (!editing_) selectedAt_.reset();
    });
}

std::string ActionsPaneModel::displayName(const Action& action) {
    return action.phrases.empty() ? unnamed : action.phrases.front();
}

Action ActionsPaneModel::makeNewAction() {
    return {.id = platform::sys::Uuid::random(), .phrases = {newActionPhrase}, .type = ActionType::applescript, .body = newActionBody};
}

std::optional<Action> ActionsPaneModel::selectedAction() const {
    if (!selectedID_) return std::nullopt;
    const auto& actions = registry_.actions();
    if (!selectedAt_) {
        auto found = std::ranges::find(actions, *selectedID_, &Action::id);
        if (found == actions.end()) return std::nullopt;
        selectedAt_ = std::size_t(found - actions.begin());
    }
    return actions[*selectedAt_];
}

void ActionsPaneModel::setDraftPhrase(std::string text) {
    if (text == draftPhrase_) return;
    draftPhrase_ = std::move(text);
    emit draftPhraseChanged();
}

void ActionsPaneModel::setSelection(std::optional<platform::sys::Uuid> id) {
    if (id == selectedID_) return;
    selectedID_ = id;
    selectedAt_.reset();
    emit selectionChanged();
}

void ActionsPaneModel::selectFirst() {
    const auto& actions = registry_.actions();
    setSelection(actions.empty() ? std::nullopt : std::optional(actions.front().id));
}

void ActionsPaneModel::showStep() {
    if (!selectedID_) selectFirst();
}

void ActionsPaneModel::select(const platform::sys::Uuid& id) {
    setSelection(id);
}

void ActionsPaneModel::addNewAction() {
    Action action = makeNewAction();
    if (!registry_.add(action)) {
        refused();
        return;
    }
    setSelection(action.id);
    setDraftPhrase("");
    changeMade();
}

void ActionsPaneModel::restoreDefaults() {
    registry_.restoreDefaults();
    selectFirst();
    changeMade();
}

bool ActionsPaneModel::resetToDefaults() {
    const Alert alert{.style = Alert::Style::warning,
                      .messageText = resetMessage,
                      .informativeText = resetInformative,
                      .buttons = {resetButton, Alert::cancelTitle}};
    if (alerts_.runModal(alert) != 0) return false;
    restoreDefaults();
    return true;
}

void ActionsPaneModel::revealActionsFile() {
    if (!workspace_.revealInFileManager(registry_.actionsFileURL()))
        qWarning("Could not show %s in the file manager", registry_.actionsFileURL().string().c_str());
}

std::shared_ptr<MainTask> ActionsPaneModel::test(const Action& action) {
    // The executor outlives every pane; the task keeps its own copy of the action.
    return MainTask::start([executor = &executor_, type = action.type, body = action.body](MainTask&) -> QCoro::Task<> {
        switch (type) {
            case ActionType::applescript:
                executor->runAppleScript(body);
                break;
            case ActionType::shell:
                co_await executor->runShell(body);
                break;
            case ActionType::url:
                executor->openURL(body);
                break;
        }
    });
}

void ActionsPaneModel::deleteAction(const Action& action) {
    const Alert alert{.style = Alert::Style::warning,
                      .messageText = deleteMessage,
                      .informativeText = deleteInformativeStart + displayName(action) + deleteInformativeEnd,
                      .buttons = {deleteButton, Alert::cancelTitle}};
    if (alerts_.runModal(alert) != 0) return;

    const auto& actions = registry_.actions();
    auto found = std::ranges::find(actions, action.id, &Action::id);
    const auto selected = selectedID_;
    if (found != actions.end()) {
        // Worked out before the removal: the next action, else the previous, else none.
        const auto index = std::size_t(found - actions.begin());
        if (index + 1 < actions.size())
            setSelection(actions[index + 1].id);
        else if (index > 0)
            setSelection(actions[index - 1].id);
        else
            setSelection(std::nullopt);
    }
    if (registry_.remove(action.id)) {
        changeMade();
        return;
    }
    setSelection(selected);
    refused(TooLargeToSave::Change::removal);
}

bool ActionsPaneModel::canAdd() const {
    return !CharacterClasses::trimmed(draftPhrase_, CharacterClasses::isWhitespaceOrNewline).empty();
}

void ActionsPaneModel::refused(TooLargeToSave::Change change) {
    emit changeRefused();
    alerts_.runModal(TooLargeToSave::alert(storeSubject, ActionRegistry::fileName, ActionRegistry::maxFileBytes, tooLargeAdvice, change));
}

void ActionsPaneModel::changeMade() {
    RefusedStore::tell(alerts_, storeSubject, registry_.refusalToTell());
}

template <class Edit>
bool ActionsPaneModel::editSelected(Edit edit) {
    auto action = selectedAction();
    const auto before = action;
    if (!action || !edit(*action)) return true;
    bool kept = false;
    {
        const QScopedValueRollback ownEdit(editing_, true);
        kept = registry_.update(*action);
    }
    if (!kept)
        refused();
    else if (action != before)
        changeMade();
    return kept;
}

void ActionsPaneModel::addPhrase() {
    auto phrase = CharacterClasses::trimmed(draftPhrase_, CharacterClasses::isWhitespaceOrNewline);
    if (phrase.empty() || !selectedAction()) return;
    const bool added = editSelected([&](Action& action) {
        action.phrases.push_back(phrase);
        return true;
    });
    if (added) setDraftPhrase("");
}

void ActionsPaneModel::setPhrase(std::size_t index, const std::string& text) {
    editSelected([&](Action& action) {
        if (index >= action.phrases.size()) return false;
        action.phrases[index] = text;
        return true;
    });
}

void ActionsPaneModel::removePhrase(std::size_t index) {
    editSelected([&](Action& action) {
        if (index >= action.phrases.size()) return false;
        // An action edited here keeps at least one (possibly empty) phrase.
        if (action.phrases.size() == 1)
            action.phrases.front().clear();
        else
            action.phrases.erase(action.phrases.begin() + std::ptrdiff_t(index));
        return true;
    });
}

void ActionsPaneModel::setType(ActionType type) {
    editSelected([&](Action& action) {
        action.type = type;
        return true;
    });
}

void ActionsPaneModel::setBody(const std::string& body) {
    editSelected([&](Action& action) {
        action.body = body;
        return true;
    });
}

}  // namespace velto
