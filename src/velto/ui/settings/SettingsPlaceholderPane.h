#pragma once

#include <QWidget>

#include "velto/core/settings/SettingsPane.h"

namespace velto {

// The page of a pane that is not written yet: its header with the title.
class SettingsPlaceholderPane : public QWidget {
    Q_OBJECT

public:
    explicit SettingsPlaceholderPane(SettingsPane pane, QWidget* parent = nullptr);

    SettingsPane pane() const { return pane_; }

private:
    SettingsPane pane_;
};

}  // namespace velto
