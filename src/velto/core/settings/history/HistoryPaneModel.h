#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/sys/Uuid.h"
#include "velto/core/TranscriptStore.h"
#include "velto/core/settings/history/HistoryFilter.h"
#include "velto/core/settings/history/HistoryTexts.h"

namespace velto {

struct SettingsServices;

// The history pane's view-local state (search, filter, selection) over the
// shared transcript store, and its actions. What is listed is derived again at
// every change of the store, the filter or the search (before `changed`), so
// a dictation recorded while the pane is open shows at once; the entries are
// walked once then, with no copy of a transcript. Main thread only.
class HistoryPaneModel : public QObject {
    Q_OBJECT

public:
    using Entry = TranscriptStore::Entry;

    static constexpr double longRecordingSeconds = 30;
    static constexpr const char* clearMessage = "Clear all transcripts?";
    static constexpr const char* clearButton = "Clear";
    static constexpr const char* noEntriesText = "No transcripts yet - hold the dictation hotkey and speak.";
    static constexpr const char* noMatchText = "No transcripts match the current filter.";
    // What the alert calls the store at the first deletion in a run from a store whose file is not written.
    static constexpr const char* storeSubject = "the history";

    // The store and services must outlive the model.
    HistoryPaneModel(TranscriptStore& store, const SettingsServices& services, HistoryCalendar calendar = HistoryCalendar(),
                     QObject* parent = nullptr);

    const TranscriptStore& store() const { return store_; }
    const std::string& search() const { return search_; }
    HistoryFilter filter() const { return filter_; }
    const std::optional<platform::sys::Uuid>& selectedID() const { return selectedID_; }

    void setSearch(std::string search);
    void setFilter(HistoryFilter filter);
    void select(const platform::sys::Uuid& id);
    // The list came into view: the first listed entry is selected when
    // nothing is (a stale selection stays).
    void listShown();

    // The store positions of the entries passing the filter and the search,
    // in store order.
    const std::vector<std::size_t>& listed() const { return listed_; }
    // The listed entries themselves; the store's own, so valid until it changes.
    std::vector<std::reference_wrapper<const Entry>> filtered() const;
    // The word count of the entry at a store position.
    std::int64_t wordCount(std::size_t storePosition) const { return words_[storePosition]; }
    // Moves on at each change of the store's entries.
    std::uint64_t revision() const { return revision_; }
    // The selected entry if listed, else the first listed one: the store's own, or none.
    const Entry* shownEntry() const;
    std::optional<Entry> detailEntry() const;

    std::string eyebrow() const;
    std::string metricLabel() const;
    // The empty state's text, for when nothing is listed.
    std::string emptyText() const;
    std::string relativeTime(const Entry& entry) const;
    std::string dateTimeText(const Entry& entry) const;
    // Read from the defaults at each call: entries record no engine.
    std::string engineLabel() const;

    // Asks first; clears the whole history, hidden entries included. Here and
    // in remove, the first deletion in a run from a store whose file is not
    // written says so in an alert.
    void clearAll();
    void copy(const Entry& entry);
    // No question: the selection moves to the next listed entry, else the
    // previous one, when the entry was selected.
    void remove(const Entry& entry);

signals:
    // The store, the filter or the search changed: what is listed may have.
    void changed();
    void selectedIDChanged();

private:
    void entriesChanged();
    void relist();
    // Says once in a run that deletions are not saved, when they are not.
    void changeMade();

    TranscriptStore& store_;
    const SettingsServices& services_;
    HistoryCalendar calendar_;
    std::string search_;
    HistoryFilter filter_ = HistoryFilter::all;
    std::optional<platform::sys::Uuid> selectedID_;
    std::uint64_t revision_ = 0;
    std::vector<std::int64_t> words_;  // per store position
    std::vector<std::size_t> listed_;
    double listedSeconds_ = 0;
    std::int64_t listedWords_ = 0;
};

}  // namespace velto
