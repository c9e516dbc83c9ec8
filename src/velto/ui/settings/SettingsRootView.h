#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "velto/core/settings/SettingsPane.h"
#include "velto/core/settings/SettingsPaneContext.h"

namespace velto {

class SettingsRootModel;
class SettingsSidebar;

// The settings window's content: the sidebar beside the selected pane, built
// afresh by the pane factory on every change of the selection, so nothing a
// pane holds survives switching away. The pane area's object name is
// "paneArea"; the pane shown is its only visible child.
class SettingsRootView : public QWidget {
    Q_OBJECT

public:
    // The context's jump to the engines pane is this view's own.
    SettingsRootView(SettingsPaneContext context, SettingsPane initialPane, QWidget* parent = nullptr);
    ~SettingsRootView() override;

    SettingsRootModel& model() { return *model_; }
    SettingsSidebar& sidebar() { return *sidebar_; }
    const SettingsPaneContext& context() const { return *context_; }
    QWidget* pane() const { return pane_; }

private:
    void showSelectedPane();

    std::unique_ptr<SettingsPaneContext> context_;
    std::unique_ptr<SettingsRootModel> model_;
    SettingsSidebar* sidebar_ = nullptr;
    QWidget* paneArea_ = nullptr;
    QPointer<QWidget> pane_;
};

}  // namespace velto
