#pragma once

#include <QPointer>
#include <QWidget>

#include "velto/core/kit/AlertPresenting.h"

namespace velto {

// Alerts as modal QMessageBoxes over an optional parent window. The first
// button is the default; a button titled "Cancel" also answers Escape.
class MessageBoxAlertPresenter : public AlertPresenting {
public:
    explicit MessageBoxAlertPresenter(QWidget* parent = nullptr) : parent_(parent) {}

    std::size_t runModal(const Alert& alert) override;

private:
    QPointer<QWidget> parent_;
};

}  // namespace velto
