#include "velto/ui/settings/SettingsPlaceholderPane.h"

#include <QVBoxLayout>
#include <string>

#include "velto/ui/kit/PaneHeader.h"

namespace velto {

SettingsPlaceholderPane::SettingsPlaceholderPane(SettingsPane pane, QWidget* parent) : QWidget(parent), pane_(pane) {
    setObjectName(QString::fromUtf8(rawValue(pane).data(), qsizetype(rawValue(pane).size())) + "Pane");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PaneHeader(std::nullopt, std::string(title(pane)), std::nullopt, nullptr, this));
    column->addStretch(1);
}

}  // namespace velto
