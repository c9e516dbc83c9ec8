#include "velto/ui/settings/SettingsRootView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "velto/core/settings/SettingsRootModel.h"
#include "velto/core/settings/SettingsWindowLayout.h"
#include "velto/ui/kit/KeyboardFocus.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/settings/SettingsPaneFactory.h"
#include "velto/ui/settings/SettingsSidebar.h"
#include "velto/ui/settings/SidebarRow.h"

namespace velto {

namespace {

class PaneArea : public QWidget {
public:
    explicit PaneArea(QWidget* parent) : QWidget(parent) { setObjectName("paneArea"); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kit::color(SettingsWindowLayout::paneBackground)); }
};

}  // namespace

SettingsRootView::SettingsRootView(SettingsPaneContext context, SettingsPane initialPane, QWidget* parent)
    : QWidget(parent),
      context_(std::make_unique<SettingsPaneContext>(std::move(context))),
      model_(std::make_unique<SettingsRootModel>(context_->transcripts, context_->actions, context_->vocabulary, context_->shortcuts,
                                                 initialPane)) {
    QPointer<SettingsRootModel> model(model_.get());
    context_->onJumpToEngines = [model] {
        if (model) model->setSelected(SettingsPane::engines);
    };

    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    const SettingsServices& services = context_->services;
    sidebar_ = new SettingsSidebar(*model_, context_->engineState, services, this);
    columns->addWidget(sidebar_);
    paneArea_ = new PaneArea(this);
    auto* paneLayout = new QVBoxLayout(paneArea_);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    columns->addWidget(paneArea_, 1);

    connect(model_.get(), &SettingsRootModel::selectedChanged, this, &SettingsRootView::showSelectedPane);
    showSelectedPane();
    // The window opens with the keyboard on the pane it shows: Up and Down choose another, Tab goes into it.
    sidebar_->row(model_->selected())->setFocus(Qt::OtherFocusReason);
}

// Panes and the sidebar hold references into the context and the model:
// they go first.
SettingsRootView::~SettingsRootView() {
    delete paneArea_;
    delete sidebar_;
}

void SettingsRootView::showSelectedPane() {
    if (pane_) {
        // Its focus goes with it, not on to a control along the window (a click chose another pane).
        if (pane_->isAncestorOf(window()->focusWidget())) window()->focusWidget()->clearFocus();
        // The leaving pane may be the caller (a jump to the engines pane).
        pane_->hide();
        paneArea_->layout()->removeWidget(pane_);
        pane_->deleteLater();
    }
    pane_ = makeSettingsPane(model_->selected(), *context_, paneArea_);
    // A control that goes passes the focus on inside the pane, never to a far stop of the window.
    kit::holdFocusInside(*pane_);
    paneArea_->layout()->addWidget(pane_);
    if (paneArea_->isVisible()) pane_->show();
}

}  // namespace velto
