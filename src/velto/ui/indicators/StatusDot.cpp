#include "velto/ui/indicators/StatusDot.h"

#include <QPainter>

#include "velto/core/indicators/StatusDotLayout.h"
#include "velto/ui/indicators/IndicatorPainting.h"
#include "velto/ui/kit/Paint.h"

namespace velto {

using L = StatusDotLayout;

StatusDot::StatusDot(Rgba live) : live_(live), glow_(live.opacity(L::glowOpacity), L::glowRadius, QPointF(0, 0)) {}

void StatusDot::sync(bool shown, OverlayPhase phase, const Animator& animator, QWidget* view) {
    blink_.run(shown && phase == OverlayPhase::recording, animator, L::blink, view);
}

void StatusDot::paint(QPainter& painter, const QRectF& bounds, OverlayPhase phase) {
    painter.save();
    painter.setOpacity(painter.opacity() * L::opacity(blink_.value()));
    const QPainterPath dot = indicators::circle(bounds);
    glow_.paint(painter, dot);
    painter.fillPath(dot, kit::color(L::color(phase, live_)));
    painter.restore();
}

}  // namespace velto
