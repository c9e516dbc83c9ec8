#pragma once

#include <QWidget>
#include <functional>

#include "velto/core/EnginePreference.h"
#include "velto/core/kit/Animator.h"
#include "velto/core/settings/engines/EngineCatalogue.h"

class QVBoxLayout;

namespace velto {

class EngineStatusIcon;
class VeltoButton;
namespace kit {
class Label;
}

// One engine in the engines pane: what it is, how it stands to the engine in
// use, what is on disk, and the buttons that act on it. Every action is a
// callback the pane supplies; a click on the card outside its buttons is
// onSelect too. Children: "iconTile", "statusIcon", "statusText",
// "primaryAction", "hybridDownloadButton", "deleteButton", "stat:<key>".
class EngineCardView : public QWidget {
    Q_OBJECT

public:
    EngineCardView(EngineDescriptor descriptor, const Animator& animator, QWidget* parent = nullptr);

    const EngineDescriptor& descriptor() const { return descriptor_; }
    EngineCardState cardState() const { return cardState_; }
    bool isHovered() const { return hovered_; }
    // What changes: the card's relation to the engine in use and the model on disk.
    void setState(EngineCardState cardState, const ModelStatus& status, EnginePreference liveEngine);

    std::function<void()> onSelect = [] {};
    std::function<void()> onDelete = [] {};
    std::function<void()> onDownloadOnly = [] {};

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* makeStatsLine();

    EngineDescriptor descriptor_;
    EngineCardState cardState_ = EngineCardState::available;
    bool hovered_ = false;
    bool pressed_ = false;
    QWidget* iconTile_ = nullptr;
    EngineStatusIcon* statusIcon_ = nullptr;
    kit::Label* statusText_ = nullptr;
    QVBoxLayout* actions_ = nullptr;
    VeltoButton* primary_ = nullptr;
    QWidget* hybridButton_ = nullptr;
    QWidget* deleteButton_ = nullptr;
};

}  // namespace velto
