#include "velto/ui/kit/Symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <map>

namespace velto::kit {

namespace {

// Unit coordinates (0...1, y down) mapped onto the symbol's square.
class Canvas {
public:
    Canvas(QPainter& painter, const QRectF& square, const QColor& color, double lineWidth)
        : painter_(painter), square_(square), color_(color), lineWidth_(lineWidth) {}

    QPointF at(double x, double y) const { return {square_.x() + x * square_.width(), square_.y() + y * square_.height()}; }
    double length(double unit) const { return unit * square_.width(); }

    QPainterPath lines(std::initializer_list<QPointF> points) const {
        QPainterPath path;
        bool first = true;
        for (QPointF p : points) {
            if (first)
                path.moveTo(at(p.x(), p.y()));
            else
                path.lineTo(at(p.x(), p.y()));
            first = false;
        }
        return path;
    }
    QPainterPath polygon(std::initializer_list<QPointF> points) const {
        QPainterPath path = lines(points);
        path.closeSubpath();
        return path;
    }
    QPainterPath circle(double cx, double cy, double r) const {
        QPainterPath path;
        path.addEllipse(at(cx, cy), length(r), length(r));
        return path;
    }
    QPainterPath rounded(double x, double y, double w, double h, double r) const {
        QPainterPath path;
        path.addRoundedRect(QRectF(at(x, y), at(x + w, y + h)), length(r), length(r));
        return path;
    }
    // An arc of a circle, angles in degrees counter-clockwise from 3 o'clock.
    QPainterPath arc(double cx, double cy, double r, double start, double span) const {
        QPainterPath path;
        QRectF box(at(cx - r, cy - r), at(cx + r, cy + r));
        path.arcMoveTo(box, start);
        path.arcTo(box, start, span);
        return path;
    }
    QPointF onCircle(double cx, double cy, double r, double degrees) const {
        const double radians = degrees * M_PI / 180;
        return {cx + r * std::cos(radians), cy - r * std::sin(radians)};
    }

    void stroke(const QPainterPath& path, double scale = 1) const {
        painter_.setBrush(Qt::NoBrush);
        painter_.setPen(QPen(color_, lineWidth_ * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter_.drawPath(path);
    }
    void fill(const QPainterPath& path) const { painter_.fillPath(path, color_); }
    // A filled shape with a mark cut out of it, as the ".fill" symbols are.
    void fillCut(const QPainterPath& shape, const QPainterPath& mark, double scale = 1) const {
        QPainterPathStroker stroker;
        stroker.setWidth(lineWidth_ * scale);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        fill(shape.subtracted(stroker.createStroke(mark)));
    }
    // A stroke hidden where it passes under `cover`.
    void strokeBehind(const QPainterPath& path, const QPainterPath& cover) const {
        QPainterPathStroker stroker;
        stroker.setWidth(lineWidth_);
        stroker.setJoinStyle(Qt::RoundJoin);
        fill(stroker.createStroke(path).subtracted(cover));
    }

private:
    QPainter& painter_;
    QRectF square_;
    QColor color_;
    double lineWidth_;
};

using Drawing = std::function<void(const Canvas&)>;

QPainterPath arrowHead(const Canvas& c, QPointF tip, double degrees, double size = 0.16) {
    // The two barbs of an arrow whose tip points along `degrees` (y down).
    const double radians = degrees * M_PI / 180;
    auto barb = [&](double turn) { return QPointF(tip.x() - size * std::cos(radians + turn), tip.y() - size * std::sin(radians + turn)); };
    QPointF a = barb(0.75), b = barb(-0.75);
    return c.lines({a, tip, b});
}

QPainterPath checkmark(const Canvas& c, double s = 1, double ox = 0, double oy = 0) {
    auto p = [&](double x, double y) { return QPointF(0.5 + (x - 0.5) * s + ox, 0.5 + (y - 0.5) * s + oy); };
    return c.lines({p(0.2, 0.52), p(0.42, 0.74), p(0.8, 0.28)});
}

QPainterPath xmark(const Canvas& c, double s = 1) {
    const double a = 0.5 - 0.28 * s, b = 0.5 + 0.28 * s;
    QPainterPath path = c.lines({{a, a}, {b, b}});
    path.addPath(c.lines({{b, a}, {a, b}}));
    return path;
}

QPainterPath plus(const Canvas& c, double s = 1) {
    const double a = 0.5 - 0.34 * s, b = 0.5 + 0.34 * s;
    QPainterPath path = c.lines({{0.5, a}, {0.5, b}});
    path.addPath(c.lines({{a, 0.5}, {b, 0.5}}));
    return path;
}

QPainterPath bars(const Canvas& c, std::initializer_list<double> heights, double left, double right) {
    QPainterPath path;
    const double step = heights.size() > 1 ? (right - left) / double(heights.size() - 1) : 0;
    double x = left;
    for (double h : heights) {
        path.addPath(c.lines({{x, 0.5 - h / 2}, {x, 0.5 + h / 2}}));
        x += step;
    }
    return path;
}

QPainterPath shield(const Canvas& c) {
    QPainterPath path;
    path.moveTo(c.at(0.5, 0.06));
    path.lineTo(c.at(0.86, 0.2));
    path.cubicTo(c.at(0.86, 0.6), c.at(0.72, 0.82), c.at(0.5, 0.95));
    path.cubicTo(c.at(0.28, 0.82), c.at(0.14, 0.6), c.at(0.14, 0.2));
    path.closeSubpath();
    return path;
}

QPainterPath exclamation(const Canvas& c, double top, double bottom) {
    QPainterPath path = c.lines({{0.5, top}, {0.5, bottom - 0.16}});
    path.addPath(c.lines({{0.5, bottom}, {0.5, bottom + 0.001}}));
    return path;
}

QPainterPath sparkle(const Canvas& c, double cx, double cy, double r) {
    QPainterPath path;
    const double k = 0.18;  // how far the sides pinch in
    path.moveTo(c.at(cx, cy - r));
    path.quadTo(c.at(cx + r * k, cy - r * k), c.at(cx + r, cy));
    path.quadTo(c.at(cx + r * k, cy + r * k), c.at(cx, cy + r));
    path.quadTo(c.at(cx - r * k, cy + r * k), c.at(cx - r, cy));
    path.quadTo(c.at(cx - r * k, cy - r * k), c.at(cx, cy - r));
    path.closeSubpath();
    return path;
}

QPainterPath circularArrow(const Canvas& c, double start, double span, double r = 0.34) {
    QPainterPath path = c.arc(0.5, 0.5, r, start, span);
    const double end = start + span;
    const QPointF tip = c.onCircle(0.5, 0.5, r, end);
    // Tangent direction in y-down unit coordinates.
    const double direction = span > 0 ? -(end + 90) : -(end - 90);
    path.addPath(arrowHead(c, tip, direction, 0.15));
    return path;
}

QPainterPath cloud(const Canvas& c) {
    QPainterPath path;
    path.moveTo(c.at(0.26, 0.72));
    path.cubicTo(c.at(0.08, 0.72), c.at(0.06, 0.46), c.at(0.26, 0.45));
    path.cubicTo(c.at(0.28, 0.22), c.at(0.58, 0.16), c.at(0.66, 0.38));
    path.cubicTo(c.at(0.86, 0.34), c.at(0.96, 0.72), c.at(0.74, 0.72));
    path.closeSubpath();
    return path;
}

QPainterPath bolt(const Canvas& c) {
    return c.polygon({{0.58, 0.06}, {0.22, 0.56}, {0.47, 0.56}, {0.42, 0.94}, {0.78, 0.42}, {0.53, 0.42}});
}

QPainterPath slash(const Canvas& c) {
    return c.lines({{0.14, 0.14}, {0.86, 0.86}});
}

QPainterPath gear(const Canvas& c) {
    QPainterPath path;
    const int teeth = 8;
    for (int i = 0; i < teeth * 4; ++i) {
        const double angle = (i + 0.5) * 360.0 / (teeth * 4);
        const double r = (i % 4 == 0 || i % 4 == 1) ? 0.44 : 0.33;
        const QPointF p = c.onCircle(0.5, 0.5, r, angle);
        if (i == 0)
            path.moveTo(c.at(p.x(), p.y()));
        else
            path.lineTo(c.at(p.x(), p.y()));
    }
    path.closeSubpath();
    return path;
}

const std::map<std::string_view, Drawing>& drawings() {
    static const std::map<std::string_view, Drawing> table{
        {"applescript",
         [](const Canvas& c) {
             c.stroke(c.rounded(0.2, 0.1, 0.6, 0.8, 0.1));
             c.stroke(c.lines({{0.34, 0.64}, {0.5, 0.36}, {0.66, 0.64}}));
         }},
        {"arrow.clockwise", [](const Canvas& c) { c.stroke(circularArrow(c, 120, -290)); }},
        {"arrow.counterclockwise", [](const Canvas& c) { c.stroke(circularArrow(c, 60, 290)); }},
        {"arrow.down.circle",
         [](const Canvas& c) {
             c.stroke(c.circle(0.5, 0.5, 0.42));
             c.stroke(c.lines({{0.5, 0.28}, {0.5, 0.72}}));
             c.stroke(arrowHead(c, {0.5, 0.72}, 90, 0.17));
         }},
        {"arrow.right",
         [](const Canvas& c) {
             c.stroke(c.lines({{0.14, 0.5}, {0.86, 0.5}}));
             c.stroke(arrowHead(c, {0.86, 0.5}, 0, 0.3));
         }},
        {"arrow.triangle.2.circlepath",
         [](const Canvas& c) {
             c.stroke(circularArrow(c, 160, -150));
             c.stroke(circularArrow(c, -20, -150));
         }},
        {"arrow.up.right.square",
         [](const Canvas& c) {
             c.stroke(c.rounded(0.12, 0.12, 0.76, 0.76, 0.14));
             c.stroke(c.lines({{0.36, 0.64}, {0.64, 0.36}}));
             c.stroke(c.lines({{0.42, 0.36}, {0.64, 0.36}, {0.64, 0.58}}));
         }},
        {"arrow.uturn.backward",
         [](const Canvas& c) {
             QPainterPath path;
             path.moveTo(c.at(0.82, 0.84));
             path.lineTo(c.at(0.82, 0.56));
             path.cubicTo(c.at(0.82, 0.4), c.at(0.7, 0.32), c.at(0.54, 0.32));
             path.lineTo(c.at(0.18, 0.32));
             c.stroke(path);
             c.stroke(arrowHead(c, {0.18, 0.32}, 180, 0.2));
         }},
        {"arrow.uturn.backward.circle",
         [](const Canvas& c) {
             c.stroke(c.circle(0.5, 0.5, 0.42));
             QPainterPath path;
             path.moveTo(c.at(0.66, 0.7));
             path.lineTo(c.at(0.66, 0.52));
             path.cubicTo(c.at(0.66, 0.44), c.at(0.6, 0.4), c.at(0.52, 0.4));
             path.lineTo(c.at(0.32, 0.4));
             c.stroke(path);
             c.stroke(arrowHead(c, {0.32, 0.4}, 180, 0.13));
         }},
        {"bolt", [](const Canvas& c) { c.stroke(bolt(c)); }},
        {"bolt.slash",
         [](const Canvas& c) {
             c.stroke(bolt(c));
             c.stroke(slash(c));
         }},
        {"book",
         [](const Canvas& c) {
             c.stroke(c.polygon({{0.5, 0.24}, {0.08, 0.16}, {0.08, 0.8}, {0.5, 0.88}}));
             c.stroke(c.polygon({{0.5, 0.24}, {0.92, 0.16}, {0.92, 0.8}, {0.5, 0.88}}));
         }},
        {"bubble.left.and.bubble.right",
         [](const Canvas& c) {
             c.stroke(c.rounded(0.06, 0.12, 0.56, 0.4, 0.14));
             c.stroke(c.lines({{0.18, 0.52}, {0.14, 0.64}, {0.3, 0.52}}));
             c.stroke(c.rounded(0.38, 0.46, 0.56, 0.36, 0.14));
             c.stroke(c.lines({{0.82, 0.82}, {0.86, 0.92}, {0.72, 0.82}}));
         }},
        {"checkmark", [](const Canvas& c) { c.stroke(checkmark(c)); }},
        {"checkmark.circle.fill", [](const Canvas& c) { c.fillCut(c.circle(0.5, 0.5, 0.44), checkmark(c, 0.7)); }},
        {"checkmark.seal.fill",
         [](const Canvas& c) {
             QPainterPath seal;
             for (int i = 0; i < 24; ++i) {
                 const QPointF p = c.onCircle(0.5, 0.5, i % 2 ? 0.4 : 0.46, i * 15.0);
                 if (i == 0)
                     seal.moveTo(c.at(p.x(), p.y()));
                 else
                     seal.lineTo(c.at(p.x(), p.y()));
             }
             seal.closeSubpath();
             c.fillCut(seal, checkmark(c, 0.6));
         }},
        {"chevron.down",
         [](const Canvas& c) {
             c.stroke(c.lines({{0.2, 0.36}, {0.5, 0.66}, {0.8, 0.36}}));
         }},
        {"chevron.left.forwardslash.chevron.right",
         [](const Canvas& c) {
             c.stroke(c.lines({{0.3, 0.26}, {0.08, 0.5}, {0.3, 0.74}}));
             c.stroke(c.lines({{0.7, 0.26}, {0.92, 0.5}, {0.7, 0.74}}));
             c.stroke(c.lines({{0.58, 0.18}, {0.42, 0.82}}));
         }},
        {"chevron.right",
         [](const Canvas& c) {
             c.stroke(c.lines({{0.36, 0.2}, {0.66, 0.5}, {0.36, 0.8}}));
         }},
        {"circle", [](const Canvas& c) { c.stroke(c.circle(0.5, 0.5, 0.42)); }},
        {"clock",
         [](const Canvas& c) {
             c.stroke(c.circle(0.5, 0.5, 0.42));
             c.stroke(c.lines({{0.5, 0.24}, {0.5, 0.5}, {0.68, 0.62}}));
         }},
        {"clock.arrow.circlepath",
         [](const Canvas& c) {
             c.stroke(circularArrow(c, 200, -300, 0.4));
             c.stroke(c.lines({{0.5, 0.3}, {0.5, 0.52}, {0.64, 0.6}}));
         }},
        {"cpu",
         [](const Canvas& c) {
             c.stroke(c.rounded(0.2, 0.2, 0.6, 0.6, 0.1));
             c.stroke(c.rounded(0.36, 0.36, 0.28, 0.28, 0.04));
             for (double t : {0.36, 0.5, 0.64}) {
                 c.stroke(c.lines({{t, 0.06}, {t, 0.2}}));
                 c.stroke(c.lines({{t, 0.8}, {t, 0.94}}));
                 c.stroke(c.lines({{0.06, t}, {0.2, t}}));
                 c.stroke(c.lines({{0.8, t}, {0.94, t}}));
             }
         }},
        {"doc.on.doc",
         [](const Canvas& c) {
             const QPainterPath front = c.rounded(0.36, 0.3, 0.5, 0.62, 0.08);
             c.strokeBehind(c.rounded(0.14, 0.08, 0.5, 0.62, 0.08), front);
             c.stroke(front);
         }},
        {"doc.text",
         [](const Canvas& c) {
             c.stroke(c.rounded(0.18, 0.06, 0.64, 0.88, 0.1));
             for (double y : {0.32, 0.5, 0.68}) c.stroke(c.lines({{0.32, y}, {0.68, y}}));
         }},
        {"envelope",
         [](const Canvas& c) {
             c.stroke(c.rounded(0.08, 0.2, 0.84, 0.6, 0.08));
             c.stroke(c.lines({{0.1, 0.24}, {0.5, 0.54}, {0.9, 0.24}}));
         }},
        {"exclamationmark.shield",
         [](const Canvas& c) {
             c.stroke(shield(c));
             c.stroke(exclamation(c, 0.28, 0.72));
         }},
        {"exclamationmark.shield.fill", [](const Canvas& c) { c.fillCut(shield(c), exclamation(c, 0.28, 0.72)); }},
        {"exclamationmark.triangle.fill",
         [](const Canvas& c) {
             QPainterPath triangle = c.polygon({{0.5, 0.08}, {0.95, 0.88}, {0.05, 0.88}});
             QPainterPathStroker round;
             round.setWidth(c.length(0.08));
             round.setJoinStyle(Qt::RoundJoin);
             c.fillCut(triangle.united(round.createStroke(triangle)), exclamation(c, 0.36, 0.76));
         }},
        {"folder",
         [](const Canvas& c) {
             c.stroke(c.polygon({{0.06, 0.2}, {0.38, 0.2}, {0.46, 0.3}, {0.94, 0.3}, {0.94, 0.82}, {0.06, 0.82}}));
         }},
        {"gearshape",
         [](const Canvas& c) {
             c.stroke(gear(c));
             c.stroke(c.circle(0.5, 0.5, 0.14));
         }},
        {"globe",
         [](const Canvas& c) {
             c.stroke(c.circle(0.5, 0.5, 0.42));
             QPainterPath meridian;
             meridian.addEllipse(c.at(0.5, 0.5), c.length(0.18), c.length(0.42));
             c.stroke(meridian);
             c.stroke(c.lines({{0.08, 0.5}, {0.92, 0.5}}));
         }},
        {"hammer",
         [](const Canvas& c) {
             c.stroke(c.polygon({{0.16, 0.28}, {0.5, 0.1}, {0.74, 0.34}, {0.58, 0.5}, {0.36, 0.4}}));
             c.stroke(c.lines({{0.5, 0.46}, {0.86, 0.9}}));
         }},
        {"icloud.and.arrow.down",
         [](const Canvas& c) {
             c.stroke(cloud(c));
             c.stroke(c.lines({{0.5, 0.44}, {0.5, 0.94}}));
             c.stroke(arrowHead(c, {0.5, 0.94}, 90, 0.14));
         }},
        {"info.circle",
         [](const Canvas& c) {
             c.stroke(c.circle(0.5, 0.5, 0.42));
             c.stroke(c.lines({{0.5, 0.46}, {0.5, 0.72}}));
             c.fill(c.circle(0.5, 0.31, 0.055));
         }},
        {"internaldrive.fill",
         [](const Canvas& c) {
             c.fillCut(c.rounded(0.06, 0.28, 0.88, 0.44, 0.1), c.lines({{0.74, 0.5}, {0.741, 0.5}}));
         }},
        {"keyboard",
         [](const Canvas& c) {
             c.stroke(c.rounded(0.04, 0.22, 0.92, 0.56, 0.08));
             for (double y : {0.38, 0.5})
                 for (double x : {0.2, 0.35, 0.5, 0.65, 0.8}) c.fill(c.circle(x, y, 0.035));
             c.stroke(c.lines({{0.3, 0.64}, {0.7, 0.64}}));
         }},
        // A key seen from above: its base and, nearer the back, its top.
        {"keycap",
         [](const Canvas& c) {
             c.stroke(c.rounded(0.1, 0.1, 0.8, 0.8, 0.18));
             c.stroke(c.rounded(0.25, 0.19, 0.5, 0.5, 0.1));
         }},
        {"lock.shield",
         [](const Canvas& c) {
             c.stroke(shield(c));
             c.fill(c.rounded(0.36, 0.46, 0.28, 0.22, 0.04));
             c.stroke(c.arc(0.5, 0.46, 0.09, 0, 180));
         }},
        {"magnifyingglass",
         [](const Canvas& c) {
             c.stroke(c.circle(0.42, 0.42, 0.28));
             c.stroke(c.lines({{0.62, 0.62}, {0.88, 0.88}}));
         }},
        {"mic",
         [](const Canvas& c) {
             c.stroke(c.rounded(0.36, 0.06, 0.28, 0.52, 0.14));
             c.stroke(c.arc(0.5, 0.44, 0.26, 180, 180));
             c.stroke(c.lines({{0.5, 0.7}, {0.5, 0.9}}));
         }},
        {"mic.fill",
         [](const Canvas& c) {
             c.fill(c.rounded(0.36, 0.06, 0.28, 0.52, 0.14));
             c.stroke(c.arc(0.5, 0.44, 0.26, 180, 180));
             c.stroke(c.lines({{0.5, 0.7}, {0.5, 0.9}}));
         }},
        {"pencil",
         [](const Canvas& c) {
             c.stroke(c.polygon({{0.7, 0.1}, {0.9, 0.3}, {0.36, 0.84}, {0.12, 0.88}, {0.16, 0.64}}));
             c.stroke(c.lines({{0.6, 0.2}, {0.8, 0.4}}));
         }},
        {"play.fill",
         [](const Canvas& c) {
             c.fill(c.polygon({{0.26, 0.14}, {0.86, 0.5}, {0.26, 0.86}}));
         }},
        {"plus", [](const Canvas& c) { c.stroke(plus(c)); }},
        {"plus.circle",
         [](const Canvas& c) {
             c.stroke(c.circle(0.5, 0.5, 0.42));
             c.stroke(plus(c, 0.6));
         }},
        {"plus.circle.fill", [](const Canvas& c) { c.fillCut(c.circle(0.5, 0.5, 0.44), plus(c, 0.6)); }},
        {"power",
         [](const Canvas& c) {
             c.stroke(c.arc(0.5, 0.54, 0.36, 120, -300));
             c.stroke(c.lines({{0.5, 0.08}, {0.5, 0.46}}));
         }},
        {"slider.horizontal.3",
         [](const Canvas& c) {
             for (auto [y, x] : {std::pair{0.22, 0.66}, {0.5, 0.34}, {0.78, 0.58}}) {
                 c.stroke(c.lines({{0.08, y}, {0.92, y}}));
                 c.fill(c.circle(x, y, 0.1));
             }
         }},
        {"sparkle", [](const Canvas& c) { c.fill(sparkle(c, 0.5, 0.5, 0.46)); }},
        {"sparkles",
         [](const Canvas& c) {
             c.fill(sparkle(c, 0.42, 0.56, 0.36));
             c.fill(sparkle(c, 0.8, 0.2, 0.16));
             c.fill(sparkle(c, 0.84, 0.76, 0.12));
         }},
        {"speedometer",
         [](const Canvas& c) {
             c.stroke(c.arc(0.5, 0.6, 0.42, 200, -220));
             c.stroke(c.lines({{0.5, 0.6}, {0.7, 0.36}}));
         }},
        {"terminal",
         [](const Canvas& c) {
             c.stroke(c.rounded(0.06, 0.14, 0.88, 0.72, 0.1));
             c.stroke(c.lines({{0.22, 0.36}, {0.38, 0.5}, {0.22, 0.64}}));
             c.stroke(c.lines({{0.46, 0.66}, {0.72, 0.66}}));
         }},
        {"trash",
         [](const Canvas& c) {
             c.stroke(c.lines({{0.12, 0.22}, {0.88, 0.22}}));
             c.stroke(c.lines({{0.38, 0.22}, {0.4, 0.1}, {0.6, 0.1}, {0.62, 0.22}}));
             c.stroke(c.lines({{0.2, 0.22}, {0.26, 0.9}, {0.74, 0.9}, {0.8, 0.22}}));
             c.stroke(c.lines({{0.42, 0.38}, {0.42, 0.74}}));
             c.stroke(c.lines({{0.58, 0.38}, {0.58, 0.74}}));
         }},
        {"wand.and.stars",
         [](const Canvas& c) {
             c.stroke(c.lines({{0.1, 0.9}, {0.62, 0.38}}));
             c.fill(sparkle(c, 0.74, 0.22, 0.16));
             c.fill(sparkle(c, 0.36, 0.16, 0.1));
             c.fill(sparkle(c, 0.84, 0.6, 0.1));
         }},
        {"waveform",
         [](const Canvas& c) {
             c.stroke(bars(c, {0.2, 0.5, 0.8, 0.36, 0.62, 0.28, 0.14}, 0.1, 0.9));
         }},
        {"waveform.circle.fill",
         [](const Canvas& c) {
             c.fillCut(c.circle(0.5, 0.5, 0.44), bars(c, {0.14, 0.34, 0.5, 0.26, 0.12}, 0.3, 0.7), 0.8);
         }},
        {"waveform.slash",
         [](const Canvas& c) {
             c.stroke(bars(c, {0.2, 0.5, 0.8, 0.36, 0.62, 0.28, 0.14}, 0.1, 0.9));
             c.stroke(slash(c));
         }},
        {"xmark", [](const Canvas& c) { c.stroke(xmark(c)); }},
        {"xmark.circle.fill", [](const Canvas& c) { c.fillCut(c.circle(0.5, 0.5, 0.44), xmark(c, 0.55)); }},
    };
    return table;
}

double lineShare(FontWeight weight) {
    switch (weight) {
        case FontWeight::light:
            return 0.065;
        case FontWeight::regular:
            return 0.08;
        case FontWeight::medium:
            return 0.095;
        case FontWeight::semibold:
            return 0.11;
        case FontWeight::bold:
            return 0.125;
    }
    return 0.08;
}

}  // namespace

bool drawSymbol(QPainter& painter, std::string_view name, const QRectF& box, const QColor& color, FontWeight weight) {
    const auto& table = drawings();
    auto found = table.find(name);
    if (found == table.end() || box.isEmpty()) return found != table.end();
    const double side = std::min(box.width(), box.height());
    QRectF square(0, 0, side, side);
    square.moveCenter(box.center());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    found->second(Canvas(painter, square, color, std::max(1.0, side * lineShare(weight))));
    painter.restore();
    return true;
}

bool hasSymbol(std::string_view name) {
    return drawings().count(name) > 0;
}

std::vector<std::string_view> symbolNames() {
    std::vector<std::string_view> names;
    for (const auto& [name, drawing] : drawings()) names.push_back(name);
    return names;
}

}  // namespace velto::kit
