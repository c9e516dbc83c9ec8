#include "velto/core/settings/shortcuts/ShortcutsPaneModel.h"

#include <algorithm>
#include <utility>

#include "velto/core/SpokenShortcuts.h"
#include "velto/core/kit/AlertPresenting.h"
#include "velto/core/kit/SearchQuery.h"
#include "velto/core/settings/RefusedStore.h"
#include "velto/core/settings/TooLargeToSave.h"

namespace velto {

ShortcutsPaneModel::ShortcutsPaneModel(SpokenShortcuts& store, AlertPresenting& alerts, QObject* parent)
    : QObject(parent), store_(store), alerts_(alerts) {}

void ShortcutsPaneModel::setSearchText(std::string text) {
    if (text == searchText_) return;
    searchText_ = std::move(text);
    emit searchTextChanged();
}

std::vector<std::size_t> ShortcutsPaneModel::filteredIndices() const {
    const auto& shortcuts = store_.shortcuts();
    const kit::SearchQuery query(searchText_);
    std::vector<std::size_t> indices;
    indices.reserve(query.empty() ? shortcuts.size() : 0);
    for (std::size_t i = 0; i < shortcuts.size(); ++i) {
        const SpokenShortcut& shortcut = shortcuts[i];
        bool found = query.foundIn(shortcut.label());
        for (std::size_t p = 0; !found && p < shortcut.phrases.size(); ++p) found = query.foundIn(shortcut.phrases[p]);
        if (found) indices.push_back(i);
    }
    return indices;
}

std::string ShortcutsPaneModel::emptyTitle() const {
    if (searchText_.empty()) return noShortcutsTitle;
    return "Nothing matches \"" + searchText_ + "\"";
}

void ShortcutsPaneModel::toggleEdit(const platform::sys::Uuid& id) {
    if (editingShortcutId_ == id)
        editingShortcutId_.reset();
    else
        editingShortcutId_ = id;
    emit editingChanged();
}

void ShortcutsPaneModel::add() {
    const SpokenShortcut added{.id = platform::sys::Uuid::random(), .phrases = {"new phrase"}, .keycode = 48, .displayName = "Tab"};
    // Open before the store notifies, so the new row is built open.
    const auto wasEditing = std::exchange(editingShortcutId_, added.id);
    if (!store_.add(added)) {
        editingShortcutId_ = wasEditing;
        refused();
        return;
    }
    emit editingChanged();
    changeMade();
}

bool ShortcutsPaneModel::reset() {
    const Alert alert{.style = Alert::Style::warning,
                      .messageText = resetMessage,
                      .informativeText = resetInformative,
                      .buttons = {resetButton, Alert::cancelTitle}};
    if (alerts_.runModal(alert) != 0) return false;
    store_.restoreDefaults();
    changeMade();
    return true;
}

bool ShortcutsPaneModel::update(const SpokenShortcut& shortcut) {
    // A row hands back its shortcut also when nothing was changed in it.
    const auto& shortcuts = store_.shortcuts();
    const auto stored = std::ranges::find(shortcuts, shortcut.id, &SpokenShortcut::id);
    const bool changes = stored != shortcuts.end() && *stored != shortcut;
    if (!store_.update(shortcut)) {
        refused();
        return false;
    }
    if (changes) changeMade();
    return true;
}

void ShortcutsPaneModel::refused(TooLargeToSave::Change change) {
    emit changeRefused();
    alerts_.runModal(TooLargeToSave::alert(storeSubject, SpokenShortcuts::fileName, SpokenShortcuts::maxFileBytes, tooLargeAdvice, change));
}

void ShortcutsPaneModel::changeMade() {
    RefusedStore::tell(alerts_, storeSubject, store_.refusalToTell());
}

void ShortcutsPaneModel::remove(const platform::sys::Uuid& id) {
    if (store_.remove(id))
        changeMade();
    else
        refused(TooLargeToSave::Change::removal);
}

}  // namespace velto
