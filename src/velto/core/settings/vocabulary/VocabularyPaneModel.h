#pragma once

#include <QObject>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "velto/core/VocabularyEntry.h"
#include "velto/core/settings/TooLargeToSave.h"

namespace velto {

class AlertPresenting;
class Vocabulary;

// The vocabulary pane's search and actions. Rows are store indices: every
// read, write and delete checks its index against the store at that moment,
// so a stale index does nothing. Main thread only.
class VocabularyPaneModel : public QObject {
    Q_OBJECT

public:
    static constexpr const char* resetMessage = "Restore default vocabulary?";
    static constexpr const char* resetInformative =
        "Replaces every entry with the built-in defaults (API, Kubernetes, TypeScript, etc.). Custom entries will be lost. Cannot be "
        "undone.";
    static constexpr const char* resetButton = "Restore";
    // What the alerts call the store: when it refused an edit or a new entry as
    // too large to save, and at the first change to a store whose file is not written.
    static constexpr const char* storeSubject = "the vocabulary";
    // Said when the store refused an edit or a new entry as too large to save.
    static constexpr const char* tooLargeAdvice = "Remove entries you no longer need, then try again.";

    // The store and the alerts must outlive the model.
    VocabularyPaneModel(Vocabulary& store, AlertPresenting& alerts, QObject* parent = nullptr);

    Vocabulary& store() { return store_; }

    const std::string& search() const { return search_; }
    void setSearch(std::string text);

    // Store indices, in store order, whose heard or written form contains the
    // lower-cased, untrimmed search; all of them for an empty search.
    std::vector<std::size_t> filteredIndices() const;
    // Whether the entry at that index is listed under the search now.
    bool matches(std::size_t index) const;
    std::int64_t totalHits() const { return totalHits_; }
    // "<entries> entries · <hits> replacements applied", over the whole store.
    std::string totalsText() const;

    // The entry at that index now; nothing when the index is stale.
    std::optional<VocabularyEntry> entry(std::size_t index) const;
    // Changes the entry at that index and writes it through the store. Here
    // and in addNew, a change the store refuses as too large to save is said
    // in an alert, after changeRefused. In every change, the first one in a
    // run to a store whose file is not written says so in an alert.
    void edit(std::size_t index, const std::function<void(VocabularyEntry&)>& change);
    void setFrom(std::size_t index, std::string from);
    void setTo(std::size_t index, std::string to);
    void setWholeWord(std::size_t index, bool on);
    void setCaseSensitive(std::size_t index, bool on);

    void addNew();
    // Asks first; on "Restore" the built-in entries replace the store's.
    // Whether they did.
    bool resetToDefaults();
    void deleteAt(std::size_t index);

signals:
    void searchChanged();
    // The store's entries changed: anything may have, a count, an order, hits.
    void entriesChanged();
    // An edit made here changed that entry's fields and nothing else; the
    // store has written it.
    void entryEdited(std::size_t index);
    // The store refused a change made here: what the pane shows of it goes
    // back to the store's values.
    void changeRefused();

private:
    void refused(TooLargeToSave::Change change = TooLargeToSave::Change::additionOrEdit);
    // Says once in a run that changes to the store are not saved, when they are not.
    void changeMade();
    std::int64_t sumOfHits() const;

    Vocabulary& store_;
    AlertPresenting& alerts_;
    std::string search_;
    std::int64_t totalHits_;  // kept, so an edit of one entry costs no pass over all
    bool editing_ = false;
};

}  // namespace velto
