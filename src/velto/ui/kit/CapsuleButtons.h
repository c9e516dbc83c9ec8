#pragma once

#include <QAbstractButton>
#include <string>

namespace velto {

// The gradient capsule with its title and a chevron; while pressed it dims
// and shrinks a little. No hover look.
class VeltoPrimaryButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit VeltoPrimaryButton(std::string title, QWidget* parent = nullptr);
    const std::string& title() const { return title_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string title_;
};

// The faint capsule with its title; the fill deepens while pressed. No hover look.
class VeltoGhostButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit VeltoGhostButton(std::string title, QWidget* parent = nullptr);
    const std::string& title() const { return title_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string title_;
};

}  // namespace velto
