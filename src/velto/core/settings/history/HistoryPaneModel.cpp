#include "velto/core/settings/history/HistoryPaneModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/desktop/Pasteboard.h"
#include "platform/text/Unicode.h"
#include "velto/core/EnginePreference.h"
#include "velto/core/kit/AlertPresenting.h"
#include "velto/core/kit/SearchQuery.h"
#include "velto/core/settings/RefusedStore.h"
#include "velto/core/settings/SettingsServices.h"

namespace velto {

namespace {

// `days` is null when the calendar could not place today.
bool passes(const TranscriptStore::Entry& entry, HistoryFilter filter, const HistoryCalendar::Days* days) {
    switch (filter) {
        case HistoryFilter::all:
            return true;
        case HistoryFilter::today:
            return days && days->isToday(entry.timestamp);
        case HistoryFilter::yesterday:
            return days && days->isYesterday(entry.timestamp);
        case HistoryFilter::earlier:
            return !days || !(days->isToday(entry.timestamp) || days->isYesterday(entry.timestamp));
        case HistoryFilter::longRecordings:
            return entry.duration >= HistoryPaneModel::longRecordingSeconds;
    }
    return true;
}

}  // namespace

HistoryPaneModel::HistoryPaneModel(TranscriptStore& store, const SettingsServices& services, HistoryCalendar calendar, QObject* parent)
    : QObject(parent), store_(store), services_(services), calendar_(std::move(calendar)) {
    connect(&store_, &TranscriptStore::entriesChanged, this, [this] {
        entriesChanged();
        emit changed();
    });
    entriesChanged();
}

void HistoryPaneModel::entriesChanged() {
    ++revision_;
    const auto& entries = store_.entries();
    words_.resize(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) words_[i] = HistoryTexts::wordCount(entries[i].text);
    relist();
}

void HistoryPaneModel::relist() {
    // The day bounds once for the walk, not a calendar per entry; the search
    // matched in place in the many plain ASCII texts.
    const bool byDay = filter_ == HistoryFilter::today || filter_ == HistoryFilter::yesterday || filter_ == HistoryFilter::earlier;
    const auto days = byDay ? calendar_.days(services_.wallClock()) : std::nullopt;
    // A pointer, not the optional, into the walk: gcc cannot follow the optional's
    // engaged flag through the inlined loop and warns of an uninitialised read.
    const HistoryCalendar::Days* const placed = days ? &*days : nullptr;
    const kit::SearchQuery query(search_);
    const auto& entries = store_.entries();
    listed_.clear();
    listedSeconds_ = 0;
    listedWords_ = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        if (!passes(entry, filter_, placed)) continue;
        if (!query.empty() && !query.foundIn(entry.text) && !(entry.appName && query.foundIn(*entry.appName))) continue;
        listed_.push_back(i);
        // Clamped, so a sum of huge durations reads as the largest total, not as 0.
        if (std::isfinite(entry.duration)) listedSeconds_ = std::min(listedSeconds_ + entry.duration, std::numeric_limits<double>::max());
        listedWords_ += words_[i];
    }
}

void HistoryPaneModel::setSearch(std::string search) {
    if (search == search_) return;
    search_ = std::move(search);
    relist();
    emit changed();
}

void HistoryPaneModel::setFilter(HistoryFilter filter) {
    if (filter == filter_) return;
    filter_ = filter;
    relist();
    emit changed();
}

void HistoryPaneModel::select(const platform::sys::Uuid& id) {
    if (selectedID_ == id) return;
    selectedID_ = id;
    emit selectedIDChanged();
}

void HistoryPaneModel::listShown() {
    if (selectedID_ || listed_.empty()) return;
    selectedID_ = store_.entries()[listed_.front()].id;
    emit selectedIDChanged();
}

std::vector<std::reference_wrapper<const HistoryPaneModel::Entry>> HistoryPaneModel::filtered() const {
    std::vector<std::reference_wrapper<const Entry>> result;
    result.reserve(listed_.size());
    for (std::size_t position : listed_) result.push_back(store_.entries()[position]);
    return result;
}

const HistoryPaneModel::Entry* HistoryPaneModel::shownEntry() const {
    const Entry* first = nullptr;
    for (std::size_t position : listed_) {
        const Entry& entry = store_.entries()[position];
        if (entry.id == selectedID_) return &entry;
        if (!first) first = &entry;
    }
    return first;
}

std::optional<HistoryPaneModel::Entry> HistoryPaneModel::detailEntry() const {
    const Entry* shown = shownEntry();
    return shown ? std::optional(*shown) : std::nullopt;
}

std::string HistoryPaneModel::eyebrow() const {
    return "Last " + std::to_string(store_.entries().size()) + " transcripts";
}

std::string HistoryPaneModel::metricLabel() const {
    return std::to_string(listed_.size()) + " shown · " + HistoryTexts::formatDuration(listedSeconds_) + " · " +
           std::to_string(listedWords_) + " words";
}

std::string HistoryPaneModel::emptyText() const {
    return store_.entries().empty() ? noEntriesText : noMatchText;
}

std::string HistoryPaneModel::relativeTime(const Entry& entry) const {
    return calendar_.relativeTime(services_.wallClock(), entry.timestamp);
}

std::string HistoryPaneModel::dateTimeText(const Entry& entry) const {
    return platform::text::uppercased(calendar_.mediumDateShortTime(entry.timestamp));
}

std::string HistoryPaneModel::engineLabel() const {
    return std::string(HistoryTexts::engineLabel(enginePreference(services_.defaults)));
}

void HistoryPaneModel::clearAll() {
    if (store_.entries().empty()) return;
    Alert alert{.style = Alert::Style::warning,
                .messageText = clearMessage,
                .informativeText =
                    "All " + std::to_string(store_.entries().size()) + " transcripts will be deleted from this computer. This cannot be undone.",
                .buttons = {clearButton, Alert::cancelTitle}};
    if (services_.alerts.runModal(alert) != 0) return;
    selectedID_.reset();
    store_.clear();
    changeMade();
}

void HistoryPaneModel::copy(const Entry& entry) {
    services_.pasteboard.clearContents();
    services_.pasteboard.setString(entry.text);
}

void HistoryPaneModel::remove(const Entry& entry) {
    const platform::sys::Uuid id = entry.id;  // the entry may be the store's own, gone once removed
    if (selectedID_ == id) {
        const auto& entries = store_.entries();
        auto it = std::find_if(listed_.begin(), listed_.end(), [&](std::size_t position) { return entries[position].id == id; });
        if (it != listed_.end()) {
            const auto i = static_cast<std::size_t>(it - listed_.begin());
            if (i + 1 < listed_.size())
                selectedID_ = entries[listed_[i + 1]].id;
            else if (i > 0)
                selectedID_ = entries[listed_[i - 1]].id;
            else
                selectedID_.reset();
        }
    }
    store_.remove(id);
    changeMade();
}

void HistoryPaneModel::changeMade() {
    RefusedStore::tell(services_.alerts, storeSubject, store_.refusalToTell());
}

}  // namespace velto
