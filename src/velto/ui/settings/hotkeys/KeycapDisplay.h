#pragma once

#include <QWidget>
#include <string>
#include <vector>

namespace velto {

// A hotkey's display name as a row of keycaps, one per space-separated piece.
class KeycapDisplay : public QWidget {
    Q_OBJECT

public:
    explicit KeycapDisplay(std::string label, double scale = 1, QWidget* parent = nullptr);

    const std::string& label() const { return label_; }
    void setLabel(std::string label);
    const std::vector<std::string>& keycaps() const { return pieces_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string label_;
    std::vector<std::string> pieces_;
    double scale_;
};

}  // namespace velto
