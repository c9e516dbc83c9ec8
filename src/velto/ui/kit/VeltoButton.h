#pragma once

#include <QAbstractButton>
#include <optional>
#include <string>

#include "velto/core/kit/VeltoButtonLayout.h"
#include "velto/ui/kit/KeyboardFocus.h"

namespace velto {

// The settings panes' button: an optional symbol and the title on a rounded
// fill of its kind, at its size's height; the width follows the content.
// Hovering changes the fill of secondary, ghost and danger buttons at once.
// Clicks arrive as QAbstractButton::clicked; a disabled button is inert and
// looks the same (panes dim around it). Tab reaches it; Space and Return press it.
class VeltoButton : public QAbstractButton, public kit::FocusRingShape {
    Q_OBJECT

public:
    VeltoButton(std::string title, std::optional<std::string> systemImage = std::nullopt, VeltoBtnKind kind = VeltoBtnKind::secondary,
                VeltoBtnSize size = VeltoBtnSize::md, QWidget* parent = nullptr);

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const std::optional<std::string>& systemImage() const { return systemImage_; }
    void setSystemImage(std::optional<std::string> systemImage);
    VeltoBtnKind kind() const { return kind_; }
    void setKind(VeltoBtnKind kind);
    VeltoBtnSize buttonSize() const { return size_; }
    bool isHovered() const { return hovered_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QRectF focusRingRect() const override { return rect(); }
    double focusRingRadius() const override { return VeltoButtonLayout::cornerRadius; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    double contentWidth() const;

    std::string title_;
    std::optional<std::string> systemImage_;
    VeltoBtnKind kind_;
    VeltoBtnSize size_;
    bool hovered_ = false;
};

}  // namespace velto
