#include "velto/ui/kit/Paint.h"

#include <QPainter>
#include <algorithm>

#include "velto/core/kit/FocusRingLayout.h"
#include "velto/core/kit/SineMini.h"
#include "velto/core/kit/VeltoStyle.h"

namespace velto::kit {

namespace {
// Where a corner's curve begins, in radii from the corner, and where its
// control points lie; chosen so the corner eases into the edges and looks a
// little fuller than a circular arc.
constexpr double cornerExtent = 1.28;
constexpr double controlDistance = 0.2667;
}  // namespace

QColor color(Rgba rgba) {
    auto unit = [](double v) { return float(std::clamp(v, 0.0, 1.0)); };
    return QColor::fromRgbF(unit(rgba.red), unit(rgba.green), unit(rgba.blue), unit(rgba.alpha));
}

QLinearGradient gradient(const LinearGradient& gradient, const QRectF& bounds) {
    QLinearGradient result(bounds.x() + gradient.start.x * bounds.width(), bounds.y() + gradient.start.y * bounds.height(),
                           bounds.x() + gradient.end.x * bounds.width(), bounds.y() + gradient.end.y * bounds.height());
    for (std::size_t i = 0; i < gradient.stopCount; ++i) result.setColorAt(gradient.stops[i].location, color(gradient.stops[i].color));
    return result;
}

QBrush brush(const Fill& fill, const QRectF& bounds) {
    if (const auto* solid = std::get_if<Rgba>(&fill)) return QBrush(color(*solid));
    return QBrush(gradient(std::get<LinearGradient>(fill), bounds));
}

QRectF inset(const QRectF& rect, double by) {
    return rect.adjusted(by, by, -by, -by);
}

QPainterPath roundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    if (rect.isEmpty()) return path;
    const double half = std::min(rect.width(), rect.height()) / 2;
    if (radius <= 0) {
        path.addRect(rect);
        return path;
    }
    if (radius >= half) return capsule(rect);
    const double extent = std::min(radius * cornerExtent, half);
    const double control = extent * controlDistance / cornerExtent;
    const double l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    path.moveTo(l + extent, t);
    path.lineTo(r - extent, t);
    path.cubicTo(r - control, t, r, t + control, r, t + extent);
    path.lineTo(r, b - extent);
    path.cubicTo(r, b - control, r - control, b, r - extent, b);
    path.lineTo(l + extent, b);
    path.cubicTo(l + control, b, l, b - control, l, b - extent);
    path.lineTo(l, t + extent);
    path.cubicTo(l, t + control, l + control, t, l + extent, t);
    path.closeSubpath();
    return path;
}

QPainterPath capsule(const QRectF& rect) {
    QPainterPath path;
    if (rect.isEmpty()) return path;
    const double radius = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

void paintBrandMark(QPainter& painter, const QRectF& frame, std::span<const double> heights, double barWidth, double spacing) {
    const double total = double(heights.size()) * barWidth + double(heights.size() - 1) * spacing;
    double x = frame.center().x() - total / 2;
    for (double height : heights) {
        const QRectF bar(x, frame.center().y() - height / 2, barWidth, height);
        painter.fillPath(capsule(bar), brush(VeltoStyle::sonic, bar));
        x += barWidth + spacing;
    }
}

void strokeBorder(QPainter& painter, const QRectF& rect, double radius, double lineWidth, const QBrush& brush) {
    if (lineWidth <= 0 || brush.style() == Qt::NoBrush) return;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(brush, lineWidth));
    painter.drawPath(roundedRect(inset(rect, lineWidth / 2), std::max(0.0, radius - lineWidth / 2)));
    painter.restore();
}

void drawFocusRing(QPainter& painter, const QRectF& rect, double radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    strokeBorder(painter, rect, radius, FocusRingLayout::width, color(FocusRingLayout::color));
    painter.restore();
}

QPainterPath sineMini(const QRectF& rect) {
    QPainterPath path;
    auto points = SineMini::points(Rect{rect.x(), rect.y(), rect.width(), rect.height()});
    if (points.empty()) return path;
    path.moveTo(points.front().x, points.front().y);
    for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i].x, points[i].y);
    return path;
}

}  // namespace velto::kit
