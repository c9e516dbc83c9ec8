#pragma once

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include "velto/core/kit/Rgba.h"

class QPainter;

namespace velto::kit {

// A blurred copy of a shape in one colour, drawn under it. The blurred image
// is made once per shape and pixel ratio and reused while both stay the same,
// so a repaint costs one image draw. Keep one as a member of the widget.
class SoftShadow {
public:
    // `radius` is the blur radius in points (a Gaussian of standard deviation
    // radius / 2); `offset` moves the shadow (y down).
    SoftShadow(Rgba color, double radius, QPointF offset);

    void paint(QPainter& painter, const QPainterPath& shape);
    // Where paint() may draw for a shape of these bounds, so that a widget can
    // repaint the shadow alone.
    QRectF extent(const QRectF& shapeBounds) const;

private:
    Rgba color_;
    double radius_;
    QPointF offset_;
    QPainterPath cachedShape_;  // moved to the origin
    double cachedRatio_ = 0;
    QImage image_;
    double margin_ = 0;
};

}  // namespace velto::kit
