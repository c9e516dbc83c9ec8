#pragma once

#include <QPainterPath>
#include <QRectF>

#include "velto/core/ScreenGeometry.h"

// Small painting helpers shared by the indicator views.
namespace velto::indicators {

// A layout's view rectangle (top-left origin) for QPainter.
inline QRectF qtRect(const Rect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

inline QPainterPath circle(const QRectF& bounds) {
    QPainterPath path;
    path.addEllipse(bounds);
    return path;
}

}  // namespace velto::indicators
