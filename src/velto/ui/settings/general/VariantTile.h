#pragma once

#include <QAbstractButton>

#include "velto/core/OverlayVariant.h"

class QGraphicsOpacityEffect;

namespace velto {

class IndicatorPreview;

// One tile of the indicator grid: the look's miniature, its title and its
// description on a rounded fill that marks the chosen look and the hovered
// one. A disabled tile shows the "STREAMING" badge and a tooltip, fades its
// content (not its fill or border), and ignores the pointer. Clicks arrive as
// QAbstractButton::clicked.
class VariantTile : public QAbstractButton {
    Q_OBJECT

public:
    explicit VariantTile(OverlayVariant variant, QWidget* parent = nullptr);

    OverlayVariant variant() const { return variant_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isDisabled() const { return disabled_; }
    void setDisabled(bool disabled);
    bool isHovered() const { return hovered_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    OverlayVariant variant_;
    bool selected_ = false;
    bool disabled_ = false;
    bool hovered_ = false;
    QWidget* content_;
    QWidget* badge_;
    QGraphicsOpacityEffect* fade_;
};

}  // namespace velto
