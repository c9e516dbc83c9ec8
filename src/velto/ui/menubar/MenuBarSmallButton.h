#pragma once

#include <QAbstractButton>
#include <string>

namespace velto {

// The popover's small capsule button: a symbol and a title (Copy).
class MenuBarSmallButton : public QAbstractButton {
    Q_OBJECT

public:
    MenuBarSmallButton(std::string title, std::string systemImage, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string title_;
    std::string systemImage_;
};

}  // namespace velto
