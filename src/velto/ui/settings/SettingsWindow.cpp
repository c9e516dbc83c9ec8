#include "velto/ui/settings/SettingsWindow.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include "velto/core/settings/SettingsWindowLayout.h"
#include "velto/ui/kit/KeyboardFocus.h"
#include "velto/ui/kit/WindowDrag.h"
#include "velto/ui/settings/SettingsRootView.h"

namespace velto {

SettingsWindow::SettingsWindow(SettingsPaneContext context, SettingsPane initialPane, std::function<void(SettingsWindow&)> onClose)
    : QWidget(nullptr, Qt::Window), onClose_(std::move(onClose)) {
    using L = SettingsWindowLayout;
    setObjectName("settingsWindow");
    setWindowTitle(L::title);
    auto* content = new QVBoxLayout(this);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSizeConstraint(QLayout::SetNoConstraint);
    rootView_ = new SettingsRootView(std::move(context), initialPane, this);
    content->addWidget(rootView_);
    setMinimumSize(int(L::minimumSize.width), int(L::minimumSize.height));
    resize(int(L::contentSize.width), int(L::contentSize.height));
    new kit::WindowDrag(*this);
}

SettingsWindow::~SettingsWindow() = default;

// The focused control went (hidden, disabled): never on to an entry's field.
bool SettingsWindow::focusNextPrevChild(bool next) {
    return kit::passFocusOn(*this, next);
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
    if (onClose_) onClose_(*this);
    event->accept();
}

}  // namespace velto
