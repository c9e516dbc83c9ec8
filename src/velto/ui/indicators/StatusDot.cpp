#include "velto/ui/indicators/StatusDot.h"

#include <QPainter>
#include <QWidget>

#include "velto/core/indicators/StatusDotLayout.h"
#include "velto/ui/indicators/IndicatorPainting.h"
#include "velto/ui/kit/Paint.h"

namespace velto {

using L = StatusDotLayout;

StatusDot::StatusDot(Rgba live) : live_(live), glow_(live.opacity(L::glowOpacity), L::glowRadius, QPointF(0, 0)) {}

void StatusDot::sync(bool shown, OverlayPhase phase, const Animator& animator, QWidget* view) {
    // The loop runs its frames only while the view lives, and this dot lives as long.
    blink_.run(shown && phase == OverlayPhase::recording, animator, L::blink, view, [this, view] {
        if (painted_.isEmpty())
            view->update();
        else
            view->update(painted_);
    });
}

QRectF StatusDot::area(const QRectF& bounds) const {
    return glow_.extent(bounds).united(bounds);
}

void StatusDot::paint(QPainter& painter, const QRectF& bounds, OverlayPhase phase) {
    painted_ = painter.worldTransform().mapRect(area(bounds)).toAlignedRect();
    painter.save();
    painter.setOpacity(painter.opacity() * L::opacity(blink_.value()));
    const QPainterPath dot = indicators::circle(bounds);
    glow_.paint(painter, dot);
    painter.fillPath(dot, kit::color(L::color(phase, live_)));
    painter.restore();
}

}  // namespace velto
