#include "velto/ui/kit/VeltoCard.h"

#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "velto/ui/kit/Paint.h"

namespace velto {

VeltoCard::VeltoCard(QWidget* content, double padding, QWidget* parent) : QWidget(parent), content_(content) {
    auto* layout = new QVBoxLayout(this);
    const int margin = int(std::lround(padding));
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(0);
    if (content) {
        layout->addWidget(content);
        setSizePolicy(content->sizePolicy());
    } else {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
}

void VeltoCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    painter.fillPath(kit::roundedRect(bounds, VeltoCardLayout::cornerRadius), kit::color(VeltoCardLayout::fill));
    kit::strokeBorder(painter, bounds, VeltoCardLayout::cornerRadius, VeltoCardLayout::borderWidth, kit::color(VeltoCardLayout::border));
}

}  // namespace velto
