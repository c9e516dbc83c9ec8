#pragma once

#include <QWidget>

#include "velto/core/kit/VeltoCardLayout.h"

namespace velto {

// The settings panes' card: its content inset by `padding` on every side over
// a rounded rectangle, faintly filled and outlined inside its edge. It takes
// the size of the padded content (and stretches only where the content does);
// without content it is a 32 x 32 box at the standard padding.
class VeltoCard : public QWidget {
    Q_OBJECT

public:
    explicit VeltoCard(QWidget* content = nullptr, double padding = VeltoCardLayout::standardPadding, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* content_;
};

}  // namespace velto
