#include "velto/ui/kit/VeltoBadge.h"

#include <QPainter>
#include <cmath>

#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/Text.h"

namespace velto {

VeltoBadge::VeltoBadge(std::string label, Tone tone, QWidget* parent) : QWidget(parent), label_(std::move(label)), tone_(tone) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void VeltoBadge::setLabel(std::string label) {
    if (label == label_) return;
    label_ = std::move(label);
    updateGeometry();
    update();
}

void VeltoBadge::setTone(Tone tone) {
    tone_ = tone;
    update();
}

QSize VeltoBadge::sizeHint() const {
    using L = VeltoBadgeLayout;
    return {int(std::ceil(kit::textWidth(label_, L::role) + 2 * L::horizontalPadding)),
            int(std::ceil(kit::lineMetrics(L::role).height + 2 * L::verticalPadding))};
}

void VeltoBadge::paintEvent(QPaintEvent*) {
    using L = VeltoBadgeLayout;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VeltoBadgeColors colors = L::colors(tone_);
    const QRectF bounds = rect();
    painter.fillPath(kit::roundedRect(bounds, L::cornerRadius), kit::color(colors.fill));
    kit::strokeBorder(painter, bounds, L::cornerRadius, L::borderWidth, kit::color(colors.border));
    const double textTop = (height() - kit::lineMetrics(L::role).height) / 2;
    kit::drawTextLine(painter, QPointF(L::horizontalPadding, textTop), label_, L::role, kit::color(colors.text));
}

}  // namespace velto
