#include "velto/core/settings/SettingsRootModel.h"

#include "velto/core/ActionRegistry.h"
#include "velto/core/SpokenShortcuts.h"
#include "velto/core/TranscriptStore.h"
#include "velto/core/Vocabulary.h"

namespace velto {

SettingsRootModel::SettingsRootModel(TranscriptStore& transcripts, ActionRegistry& actions, Vocabulary& vocabulary,
                                     SpokenShortcuts& shortcuts, SettingsPane initialPane, QObject* parent)
    : QObject(parent),
      transcripts_(transcripts),
      actions_(actions),
      vocabulary_(vocabulary),
      shortcuts_(shortcuts),
      selected_(initialPane) {
    counts_ = currentCounts();
    connect(&transcripts_, &TranscriptStore::entriesChanged, this, &SettingsRootModel::recount);
    connect(&actions_, &ActionRegistry::actionsChanged, this, &SettingsRootModel::recount);
    connect(&vocabulary_, &Vocabulary::entriesChanged, this, &SettingsRootModel::recount);
    connect(&shortcuts_, &SpokenShortcuts::shortcutsChanged, this, &SettingsRootModel::recount);
}

void SettingsRootModel::setSelected(SettingsPane pane) {
    if (pane == selected_) return;
    selected_ = pane;
    emit selectedChanged();
}

SidebarCounts SettingsRootModel::currentCounts() const {
    return {transcripts_.entries().size(), actions_.actions().size(), vocabulary_.entries().size(), shortcuts_.shortcuts().size()};
}

void SettingsRootModel::recount() {
    const SidebarCounts counts = currentCounts();
    if (counts == counts_) return;
    counts_ = counts;
    emit countsChanged();
}

}  // namespace velto
