#include "velto/core/settings/vocabulary/VocabularyPaneModel.h"

#include <numeric>

#include "velto/core/HitCount.h"
#include "velto/core/Vocabulary.h"
#include "velto/core/kit/AlertPresenting.h"
#include "velto/core/kit/SearchQuery.h"
#include "velto/core/settings/RefusedStore.h"
#include "velto/core/settings/TooLargeToSave.h"

namespace velto {

VocabularyPaneModel::VocabularyPaneModel(Vocabulary& store, AlertPresenting& alerts, QObject* parent)
    : QObject(parent), store_(store), alerts_(alerts), totalHits_(sumOfHits()) {
    connect(&store_, &Vocabulary::entriesChanged, this, [this] {
        if (editing_) return;  // told once the edit is known
        totalHits_ = sumOfHits();
        emit entriesChanged();
    });
}

void VocabularyPaneModel::setSearch(std::string text) {
    if (text == search_) return;
    search_ = std::move(text);
    emit searchChanged();
}

std::vector<std::size_t> VocabularyPaneModel::filteredIndices() const {
    const auto& entries = store_.entries();
    const kit::SearchQuery query(search_);
    std::vector<std::size_t> indices;
    indices.reserve(query.empty() ? entries.size() : 0);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (query.foundIn(entries[i].from) || query.foundIn(entries[i].to)) indices.push_back(i);
    return indices;
}

bool VocabularyPaneModel::matches(std::size_t index) const {
    const kit::SearchQuery query(search_);
    const auto& entries = store_.entries();
    return index < entries.size() && (query.foundIn(entries[index].from) || query.foundIn(entries[index].to));
}

std::int64_t VocabularyPaneModel::sumOfHits() const {
    const auto& entries = store_.entries();
    return std::accumulate(entries.begin(), entries.end(), std::int64_t{0},
                           [](std::int64_t sum, const VocabularyEntry& e) { return saturatingAdd(sum, e.hits); });
}

std::string VocabularyPaneModel::totalsText() const {
    return std::to_string(store_.entries().size()) + " entries \u00B7 " + std::to_string(totalHits_) + " replacements applied";
}

std::optional<VocabularyEntry> VocabularyPaneModel::entry(std::size_t index) const {
    if (index >= store_.entries().size()) return std::nullopt;
    return store_.entries()[index];
}

void VocabularyPaneModel::edit(std::size_t index, const std::function<void(VocabularyEntry&)>& change) {
    const auto current = entry(index);
    if (!current) return;
    VocabularyEntry changed = *current;
    change(changed);
    editing_ = true;
    const bool kept = store_.update(changed);
    editing_ = false;
    if (!kept) {
        refused();
        return;
    }
    // The store replaces the first entry with the id. When that was this
    // one, only its fields changed: the count and the hits stay. Otherwise (an
    // earlier entry shares the id, or nothing changed) anything may have.
    if (changed != *current && store_.entries()[index] == changed) {
        emit entryEdited(index);
    } else {
        totalHits_ = sumOfHits();
        emit entriesChanged();
    }
    if (changed != *current) changeMade();
}

void VocabularyPaneModel::setFrom(std::size_t index, std::string from) {
    edit(index, [&](VocabularyEntry& e) { e.from = std::move(from); });
}

void VocabularyPaneModel::setTo(std::size_t index, std::string to) {
    edit(index, [&](VocabularyEntry& e) { e.to = std::move(to); });
}

void VocabularyPaneModel::setWholeWord(std::size_t index, bool on) {
    edit(index, [&](VocabularyEntry& e) { e.wholeWord = on; });
}

void VocabularyPaneModel::setCaseSensitive(std::size_t index, bool on) {
    edit(index, [&](VocabularyEntry& e) { e.caseSensitive = on; });
}

void VocabularyPaneModel::addNew() {
    if (!store_.add({platform::sys::Uuid::random(), "new heard phrase", "new written form", false, true, 0}))
        refused();
    else
        changeMade();
}

bool VocabularyPaneModel::resetToDefaults() {
    const Alert alert{.style = Alert::Style::warning,
                      .messageText = resetMessage,
                      .informativeText = resetInformative,
                      .buttons = {resetButton, Alert::cancelTitle}};
    if (alerts_.runModal(alert) != 0) return false;
    store_.restoreDefaults();
    changeMade();
    return true;
}

void VocabularyPaneModel::refused(TooLargeToSave::Change change) {
    emit changeRefused();
    alerts_.runModal(TooLargeToSave::alert(storeSubject, Vocabulary::fileName, Vocabulary::maxFileBytes, tooLargeAdvice, change));
}

void VocabularyPaneModel::changeMade() {
    RefusedStore::tell(alerts_, storeSubject, store_.refusalToTell());
}

void VocabularyPaneModel::deleteAt(std::size_t index) {
    const auto current = entry(index);
    if (!current) return;
    if (store_.remove(current->id))
        changeMade();
    else
        refused(TooLargeToSave::Change::removal);
}

}  // namespace velto
