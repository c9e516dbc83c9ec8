#include "velto/core/settings/history/HistoryPaneModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/desktop/Pasteboard.h"
#include "platform/text/Unicode.h"
#include "velto/core/EnginePreference.h"
#include "velto/core/kit/AlertPresenting.h"
#include "velto/core/settings/SettingsServices.h"

namespace velto {

HistoryPaneModel::HistoryPaneModel(TranscriptStore& store, const SettingsServices& services, HistoryCalendar calendar, QObject* parent)
    : QObject(parent), store_(store), services_(services), calendar_(std::move(calendar)) {
    connect(&store_, &TranscriptStore::entriesChanged, this, &HistoryPaneModel::changed);
}

void HistoryPaneModel::setSearch(std::string search) {
    search_ = std::move(search);
    emit changed();
}

void HistoryPaneModel::setFilter(HistoryFilter filter) {
    filter_ = filter;
    emit changed();
}

void HistoryPaneModel::select(const platform::sys::Uuid& id) {
    if (selectedID_ == id) return;
    selectedID_ = id;
    emit selectedIDChanged();
}

void HistoryPaneModel::listShown() {
    if (selectedID_) return;
    const std::string needle = platform::text::lowercased(search_);
    for (const Entry& entry : store_.entries()) {
        if (!listed(entry, needle)) continue;
        selectedID_ = entry.id;
        emit selectedIDChanged();
        return;
    }
}

bool HistoryPaneModel::passes(const Entry& entry, HistoryFilter filter) const {
    switch (filter) {
        case HistoryFilter::all:
            return true;
        case HistoryFilter::today:
            return calendar_.daysBefore(services_.wallClock(), entry.timestamp) == 0;
        case HistoryFilter::yesterday:
            return calendar_.daysBefore(services_.wallClock(), entry.timestamp) == 1;
        case HistoryFilter::earlier: {
            const auto days = calendar_.daysBefore(services_.wallClock(), entry.timestamp);
            return days != 0 && days != 1;
        }
        case HistoryFilter::longRecordings:
            return entry.duration >= longRecordingSeconds;
    }
    return true;
}

bool HistoryPaneModel::listed(const Entry& entry, const std::string& needle) const {
    if (!passes(entry, filter_)) return false;
    return needle.empty() || platform::text::lowercased(entry.text).find(needle) != std::string::npos ||
           (entry.appName && platform::text::lowercased(*entry.appName).find(needle) != std::string::npos);
}

std::vector<std::reference_wrapper<const HistoryPaneModel::Entry>> HistoryPaneModel::filtered() const {
    const std::string needle = platform::text::lowercased(search_);
    std::vector<std::reference_wrapper<const Entry>> result;
    for (const Entry& entry : store_.entries())
        if (listed(entry, needle)) result.push_back(entry);
    return result;
}

// Walks the store rather than a copy of the list: a selection costs no copy of every transcript.
std::optional<HistoryPaneModel::Entry> HistoryPaneModel::detailEntry() const {
    const std::string needle = platform::text::lowercased(search_);
    const Entry* first = nullptr;
    for (const Entry& entry : store_.entries()) {
        if (!listed(entry, needle)) continue;
        if (entry.id == selectedID_) return entry;
        if (!first) first = &entry;
    }
    return first ? std::optional(*first) : std::nullopt;
}

std::string HistoryPaneModel::eyebrow() const {
    return "Last " + std::to_string(store_.entries().size()) + " transcripts";
}

std::string HistoryPaneModel::metricLabel() const {
    const std::string needle = platform::text::lowercased(search_);
    std::size_t count = 0;
    double total = 0;
    std::int64_t words = 0;
    for (const Entry& entry : store_.entries()) {
        if (!listed(entry, needle)) continue;
        ++count;
        // Clamped, so a sum of huge durations reads as the largest total, not as 0.
        if (std::isfinite(entry.duration)) total = std::min(total + entry.duration, std::numeric_limits<double>::max());
        words += HistoryTexts::wordCount(entry.text);
    }
    return std::to_string(count) + " shown · " + HistoryTexts::formatDuration(total) + " · " + std::to_string(words) + " words";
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
}

void HistoryPaneModel::copy(const Entry& entry) {
    services_.pasteboard.clearContents();
    services_.pasteboard.setString(entry.text);
}

void HistoryPaneModel::remove(const Entry& entry) {
    if (selectedID_ == entry.id) {
        const auto listed = filtered();
        auto it = std::find_if(listed.begin(), listed.end(), [&](const Entry& e) { return e.id == entry.id; });
        if (it != listed.end()) {
            const auto i = static_cast<std::size_t>(it - listed.begin());
            if (i + 1 < listed.size())
                selectedID_ = listed[i + 1].get().id;
            else if (i > 0)
                selectedID_ = listed[i - 1].get().id;
            else
                selectedID_.reset();
        }
    }
    store_.remove(entry.id);
}

}  // namespace velto
