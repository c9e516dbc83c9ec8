#include "velto/ui/settings/engines/EngineStatusIcon.h"

#include <QPainter>
#include <QPointer>

#include "velto/core/settings/engines/EngineCardLayout.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/Symbols.h"

namespace velto {

using L = EngineCardLayout;

EngineStatusIcon::EngineStatusIcon(const Animator& animator, QWidget* parent) : QWidget(parent), animator_(animator) {
    setObjectName("statusIcon");
    setFixedSize(int(L::statusIconWidth), int(L::statusIconWidth));
}

void EngineStatusIcon::setIcon(std::optional<std::string> symbol, Rgba color) {
    symbol_ = std::move(symbol);
    color_ = color;
    startOrStopSpinning();
    update();
}

void EngineStatusIcon::startOrStopSpinning() {
    if (symbol_ || !isVisible()) {
        spin_.reset();
        return;
    }
    if (spin_) return;
    QPointer<EngineStatusIcon> self(this);
    spin_ = animator_.animate(0, 1, AnimationTiming::linear(L::spinnerPeriod).repeatingForever(false), [self](double turn) {
        if (!self) return;
        self->turn_ = turn;
        self->update();
    });
}

void EngineStatusIcon::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    startOrStopSpinning();
}

void EngineStatusIcon::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    spin_.reset();
}

void EngineStatusIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (symbol_) {
        const double size = L::statusIconRole.size;
        const QRectF box((width() - size) / 2, (height() - size) / 2, size, size);
        kit::drawSymbol(painter, *symbol_, box, kit::color(color_), L::statusIconRole.weight);
        return;
    }
    const double diameter = L::spinnerDiameter - L::spinnerLineWidth;
    const QRectF arc((width() - diameter) / 2, (height() - diameter) / 2, diameter, diameter);
    QPen pen(kit::color(color_), L::spinnerLineWidth, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    // Qt counts angles anticlockwise in sixteenths of a degree; the arc turns clockwise.
    const int start = int((90 - turn_ * 360) * 16);
    painter.drawArc(arc, start, int(-L::spinnerArcDegrees * 16));
}

}  // namespace velto
