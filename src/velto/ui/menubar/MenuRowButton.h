#pragma once

#include <QAbstractButton>
#include <QPointer>

#include "velto/core/menubar/MenuBarPopoverLayout.h"

namespace velto {

// One menu row of the popover: symbol, title and shortcut text, inset and
// as wide as the popover, highlighted while hovered or pressed. The whole
// row takes clicks. Its highlight is clipped to `clip`'s rounded shape, so
// it never leaves the popover's corners.
class MenuRowButton : public QAbstractButton {
    Q_OBJECT

public:
    MenuRowButton(MenuBarPopoverRow row, const QWidget* clip, QWidget* parent = nullptr);

    const MenuBarPopoverRow& row() const { return row_; }
    bool isHovered() const { return hovered_; }
    bool isHighlighted() const { return hovered_ || isDown(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    MenuBarPopoverRow row_;
    QPointer<const QWidget> clip_;
    bool hovered_ = false;
};

}  // namespace velto
