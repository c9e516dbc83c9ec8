#pragma once

#include <QAbstractButton>
#include <string>
#include <utility>

#include "velto/ui/kit/KeyboardFocus.h"

namespace velto {

// A capsule button drawn by the kit around one title; Tab reaches it.
class TitledButton : public QAbstractButton, public kit::FocusRingShape {
    Q_OBJECT

public:
    TitledButton(std::string title, QWidget* parent);
    const std::string& title() const { return title_; }
    QSize minimumSizeHint() const override { return sizeHint(); }
    QRectF focusRingRect() const override { return rect(); }
    double focusRingRadius() const override { return height() / 2.0; }

private:
    std::string title_;
};

// The gradient capsule with its title and a chevron; while pressed it dims
// and shrinks a little. No hover look.
class VeltoPrimaryButton : public TitledButton {
    Q_OBJECT

public:
    explicit VeltoPrimaryButton(std::string title, QWidget* parent = nullptr) : TitledButton(std::move(title), parent) {}
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The faint capsule with its title; the fill deepens while pressed. No hover look.
class VeltoGhostButton : public TitledButton {
    Q_OBJECT

public:
    explicit VeltoGhostButton(std::string title, QWidget* parent = nullptr) : TitledButton(std::move(title), parent) {}
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace velto
