#pragma once

#include <QObject>

#include "velto/core/settings/SettingsPane.h"
#include "velto/core/settings/SettingsSidebarLayout.h"

namespace velto {

class ActionRegistry;
class SpokenShortcuts;
class TranscriptStore;
class Vocabulary;

// The settings window's pane selection and the counts its sidebar shows,
// which follow the four stores whoever changes them. Main thread only.
class SettingsRootModel : public QObject {
    Q_OBJECT

public:
    // The stores must outlive the model.
    SettingsRootModel(TranscriptStore& transcripts, ActionRegistry& actions, Vocabulary& vocabulary, SpokenShortcuts& shortcuts,
                      SettingsPane initialPane, QObject* parent = nullptr);

    SettingsPane selected() const { return selected_; }
    void setSelected(SettingsPane pane);
    SidebarCounts counts() const { return counts_; }

signals:
    void selectedChanged();
    void countsChanged();

private:
    SidebarCounts currentCounts() const;
    void recount();

    TranscriptStore& transcripts_;
    ActionRegistry& actions_;
    Vocabulary& vocabulary_;
    SpokenShortcuts& shortcuts_;
    SettingsPane selected_;
    SidebarCounts counts_;
};

}  // namespace velto
