#pragma once

#include <QAbstractButton>
#include <string>

namespace velto {

namespace kit {
class Label;
}

// The popover's engine card: a caption with "Click to switch", the engine's
// family and detail and the cycle symbol on a rounded card. The whole card
// is one button.
class MenuBarEngineCard : public QAbstractButton {
    Q_OBJECT

public:
    explicit MenuBarEngineCard(QWidget* parent = nullptr);

    // From the engine name.
    void setEngineName(const std::string& engineName);
    const std::string& family() const;
    const std::string& detail() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    kit::Label* family_;
    kit::Label* detail_;
    QWidget* symbol_;
};

}  // namespace velto
