#pragma once

#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velto/core/kit/Animator.h"
#include "velto/core/settings/SettingsPane.h"

namespace velto {

class EngineState;
class SettingsRootModel;
class SettingsSidebarModel;
class SidebarRow;
struct SettingsServices;
namespace kit {
class Label;
}

// The settings window's left column at its fixed width: a clear strip, the
// brand line with the version label (seven quick taps switch developer mode
// on), the rows of the three sections with their counts, and the footer
// naming the active engine and the one pending or chosen next. It selects
// panes through the root model and follows it, the engine state and the
// developer-mode key as they change. For the keyboard the rows are one stop,
// the selected row, whose Up and Down keys choose the pane above or below.
// Children: one SidebarRow per pane named
// by its raw value, "versionLabel", "activeEngineName", "engineLine" with
// its "engineLineText".
class SettingsSidebar : public QWidget {
    Q_OBJECT

public:
    // Everything passed must outlive the sidebar.
    // Reads the services' defaults, sounds, monotonic clock and short version.
    SettingsSidebar(SettingsRootModel& root, EngineState& engineState, const SettingsServices& services, QWidget* parent = nullptr);
    ~SettingsSidebar() override;

    SettingsSidebarModel& model() { return *model_; }
    SidebarRow* row(SettingsPane pane) const { return rows_.at(pane); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeBrand(const std::optional<std::string>& shortVersion);
    QWidget* makeFooter();
    void syncRows();
    void syncFooter();

    SettingsRootModel& root_;
    EngineState& engineState_;
    std::unique_ptr<SettingsSidebarModel> model_;
    std::map<SettingsPane, SidebarRow*> rows_;
    std::vector<SidebarRow*> rowOrder_;  // top to bottom
    kit::Label* activeEngineName_ = nullptr;
    QWidget* engineLine_ = nullptr;
    kit::Label* engineLineText_ = nullptr;
    QWidget* engineLineSymbol_ = nullptr;
    QWidget* edge_ = nullptr;
};

}  // namespace velto
