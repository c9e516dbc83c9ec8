#pragma once

#include <QObject>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/sys/Uuid.h"
#include "velto/core/SpokenShortcut.h"
#include "velto/core/settings/TooLargeToSave.h"

namespace velto {

class AlertPresenting;
class SpokenShortcuts;

// The spoken shortcuts pane's view-local state (the search and the one open
// row) and its actions, each written through the shared store at once. Main
// thread only.
class ShortcutsPaneModel : public QObject {
    Q_OBJECT

public:
    static constexpr const char* resetMessage = "Reset spoken shortcuts to defaults?";
    static constexpr const char* resetInformative =
        "Discards your edits and restores the 10 built-in shortcuts (press tab, press return, select all, etc.).";
    static constexpr const char* resetButton = "Reset";
    static constexpr const char* noShortcutsTitle = "No shortcuts yet";
    static constexpr const char* emptyHint = "Add one above, or hit \"Reset to defaults\" to seed the starter set.";
    // What the alerts call the store: when it refused a change as too large to
    // save, and at the first change to a store whose file is not written.
    static constexpr const char* storeSubject = "the spoken shortcuts";
    // Said when the store refused a change as too large to save.
    static constexpr const char* tooLargeAdvice = "Remove shortcuts or phrases you no longer need, then try again.";

    // The store and the alerts must outlive the model.
    ShortcutsPaneModel(SpokenShortcuts& store, AlertPresenting& alerts, QObject* parent = nullptr);

    SpokenShortcuts& store() { return store_; }

    const std::string& searchText() const { return searchText_; }
    void setSearchText(std::string text);
    const std::optional<platform::sys::Uuid>& editingShortcutId() const { return editingShortcutId_; }

    // The store indices listed, in store order: every one for an empty
    // search, else those whose key stroke name or a phrase contains the
    // lower-cased, untrimmed search.
    std::vector<std::size_t> filteredIndices() const;
    // The empty state's title, and whether its hint shows.
    std::string emptyTitle() const;
    bool showsEmptyHint() const { return searchText_.empty(); }

    // Opens that row, closing any other, or closes it when it is the open one.
    void toggleEdit(const platform::sys::Uuid& id);
    // Appends a new Tab shortcut and opens it; the search stays. Here and in
    // update, a change the store refuses as too large to save is said in an
    // alert, after changeRefused. In every change, the first one in a run to a
    // store whose file is not written says so in an alert.
    void add();
    // Asks first; on "Reset" the built-in list replaces the store's.
    // Whether it did.
    bool reset();
    // False when the store refused it.
    bool update(const SpokenShortcut& shortcut);
    // The open row stays marked, so nothing is open once its shortcut is gone.
    void remove(const platform::sys::Uuid& id);

signals:
    void searchTextChanged();
    void editingChanged();
    // The store refused a change made here: what the pane shows of it goes
    // back to the store's values.
    void changeRefused();

private:
    void refused(TooLargeToSave::Change change = TooLargeToSave::Change::additionOrEdit);
    // Says once in a run that changes to the store are not saved, when they are not.
    void changeMade();

    SpokenShortcuts& store_;
    AlertPresenting& alerts_;
    std::string searchText_;
    std::optional<platform::sys::Uuid> editingShortcutId_;
};

}  // namespace velto
