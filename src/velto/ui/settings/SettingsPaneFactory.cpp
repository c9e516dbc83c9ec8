#include "velto/ui/settings/SettingsPaneFactory.h"

#include "velto/core/settings/SettingsPaneContext.h"
#include "velto/ui/settings/SettingsPlaceholderPane.h"
#include "velto/ui/settings/actions/ActionsPane.h"
#include "velto/ui/settings/benchmark/BenchmarkPane.h"
#include "velto/ui/settings/developer/DeveloperPane.h"
#include "velto/ui/settings/engines/EnginesPane.h"
#include "velto/ui/settings/formatting/FormattingPane.h"
#include "velto/ui/settings/general/GeneralPane.h"
#include "velto/ui/settings/history/HistoryPane.h"
#include "velto/ui/settings/hotkeys/HotkeysPane.h"
#include "velto/ui/settings/shortcuts/ShortcutsPane.h"
#include "velto/ui/settings/vocabulary/VocabularyPane.h"

namespace velto {

namespace {

using PaneMaker = QWidget* (*)(const SettingsPaneContext&, QWidget*);

template <class Pane>
QWidget* makePane(const SettingsPaneContext& context, QWidget* parent) {
    return new Pane(context, parent);
}

struct PaneEntry {
    SettingsPane pane;
    PaneMaker make;  // none: the placeholder
};

// One line per pane: `{SettingsPane::vocabulary, makePane<VocabularyPane>},`.
// clang-format off
constexpr PaneEntry paneEntries[] = {
    {SettingsPane::history, makePane<HistoryPane>},
    {SettingsPane::engines, makePane<EnginesPane>},
    {SettingsPane::benchmark, makePane<BenchmarkPane>},
    {SettingsPane::actions, makePane<ActionsPane>},
    {SettingsPane::vocabulary, makePane<VocabularyPane>},
    {SettingsPane::shortcuts, makePane<ShortcutsPane>},
    {SettingsPane::hotkeys, makePane<HotkeysPane>},
    {SettingsPane::formatting, makePane<FormattingPane>},
    {SettingsPane::settings, makePane<GeneralPane>},
    {SettingsPane::developer, makePane<DeveloperPane>},
};
// clang-format on

}  // namespace

QWidget* makeSettingsPane(SettingsPane pane, const SettingsPaneContext& context, QWidget* parent) {
    for (const PaneEntry& entry : paneEntries)
        if (entry.pane == pane && entry.make) return entry.make(context, parent);
    return new SettingsPlaceholderPane(pane, parent);
}

}  // namespace velto
