#pragma once

#include <QRect>
#include <QRectF>

#include "velto/core/indicators/OverlayPhase.h"
#include "velto/core/kit/Animator.h"
#include "velto/core/kit/Rgba.h"
#include "velto/ui/indicators/AnimationLoop.h"
#include "velto/ui/kit/SoftShadow.h"

class QPainter;
class QWidget;

namespace velto {

// The status dot of the corner HUD and the floating pill: red and blinking
// while recording (only while its view is shown), grey otherwise, always
// with a red glow. A blink repaints only where the dot was last painted. A
// member of the view it is drawn in.
class StatusDot {
public:
    explicit StatusDot(Rgba live);

    void sync(bool shown, OverlayPhase phase, const Animator& animator, QWidget* view);
    void paint(QPainter& painter, const QRectF& bounds, OverlayPhase phase);
    // What painting the dot in these bounds covers, its glow included.
    QRectF area(const QRectF& bounds) const;
    // 0 at full opacity, 1 at its faintest.
    double blink() const { return blink_.value(); }

private:
    Rgba live_;
    kit::SoftShadow glow_;
    AnimationLoop blink_;
    QRect painted_;  // in the view, at the last paint
};

}  // namespace velto
