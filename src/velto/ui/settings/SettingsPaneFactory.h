#pragma once

#include "velto/core/settings/SettingsPane.h"

class QWidget;

namespace velto {

struct SettingsPaneContext;

// A new widget for the pane, owned by `parent`. A pane not written yet shows
// its title on an empty page.
QWidget* makeSettingsPane(SettingsPane pane, const SettingsPaneContext& context, QWidget* parent);

}  // namespace velto
