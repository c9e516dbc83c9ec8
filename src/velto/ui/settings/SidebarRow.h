#pragma once

#include <QAbstractButton>
#include <optional>
#include <string>

#include "velto/core/settings/SettingsPane.h"
#include "velto/ui/kit/KeyboardFocus.h"

namespace velto {

// One row of the settings sidebar, as wide as the sidebar: the pane's symbol
// and title and the optional count badge on a shade, the selection indicator
// in the leading margin. Its body (inside the margins) takes clicks and shows
// the hover shade; a click emits clicked(). Its focus ring frames the body.
// Object name: the pane's raw value.
class SidebarRow : public QAbstractButton, public kit::FocusRingShape {
    Q_OBJECT

public:
    explicit SidebarRow(SettingsPane item, QWidget* parent = nullptr);

    SettingsPane item() const { return item_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    const std::optional<std::string>& badge() const { return badge_; }
    void setBadge(std::optional<std::string> badge);
    bool isHovered() const { return hovered_; }

    // The body's rectangle in the row.
    QRectF body() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QRectF focusRingRect() const override { return body(); }
    double focusRingRadius() const override;

protected:
    bool hitButton(const QPoint& position) const override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);

    SettingsPane item_;
    bool selected_ = false;
    std::optional<std::string> badge_;
    bool hovered_ = false;
};

}  // namespace velto
