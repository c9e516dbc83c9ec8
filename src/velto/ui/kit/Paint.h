#pragma once

#include <QBrush>
#include <QColor>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRectF>
#include <span>

#include "velto/core/kit/Fill.h"
#include "velto/core/kit/LinearGradient.h"
#include "velto/core/kit/Rgba.h"

class QPainter;

// Painting helpers: colours and gradients from the palette, the rounded
// shapes of the interface and strokes that stay inside a shape's edge. All
// in logical points, top-left origin.
namespace velto::kit {

QColor color(Rgba rgba);
// The gradient placed on these bounds (see LinearGradient).
QLinearGradient gradient(const LinearGradient& gradient, const QRectF& bounds);
QBrush brush(const Fill& fill, const QRectF& bounds);

QRectF inset(const QRectF& rect, double by);

// A rounded rectangle with continuous corners (approximated: each corner is
// one cubic curve that begins 1.28 radii from the corner and bends gently
// into the edge). A radius of half the shorter side or more gives a capsule.
QPainterPath roundedRect(const QRectF& rect, double radius);
// Ends fully rounded.
QPainterPath capsule(const QRectF& rect);

// A border of `lineWidth` drawn wholly inside the rounded rectangle (the
// stroke follows the shape inset by half its width).
void strokeBorder(QPainter& painter, const QRectF& rect, double radius, double lineWidth, const QBrush& brush);

// The keyboard focus: the ring of FocusRingLayout inside `rect`, its corners
// of `radius` (at most half the shorter side).
void drawFocusRing(QPainter& painter, const QRectF& rect, double radius);

// The brand's mark: capsule bars of these heights side by side, each filled
// with the palette's gradient, centred in `frame`.
void paintBrandMark(QPainter& painter, const QRectF& frame, std::span<const double> heights, double barWidth, double spacing);

// The decorative sine line of the indicator previews, to be stroked. Its x
// runs from 0 whatever the rectangle's left edge (a shape's own bounds start
// there): translate the painter to place it.
QPainterPath sineMini(const QRectF& rect);

}  // namespace velto::kit
