#pragma once

#include <QPainterPath>
#include <QRectF>
#include <string>
#include <string_view>

#include "velto/core/ScreenGeometry.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"

class QPainter;

namespace velto::kit {
class SoftShadow;
}

// Small painting helpers shared by the indicator views.
namespace velto::indicators {

// A view whose panel is cut to the outline of its body when no compositor
// blends the transparent corners (they would show black).
class OutlinedView {
public:
    virtual ~OutlinedView() = default;
    // The body's outline in the view's coordinates.
    virtual QPainterPath outline() const = 0;
};

// A layout's view rectangle (top-left origin) for QPainter.
inline QRectF qtRect(const Rect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

inline QPainterPath circle(const QRectF& bounds) {
    QPainterPath path;
    path.addEllipse(bounds);
    return path;
}

// One line of text cut at its head, "…" first, to fit a width, and the
// width it then takes.
struct HeadCutLine {
    std::string text;
    double width = 0;
};
HeadCutLine headCutLine(std::string_view text, const TextRole& role, double maxWidth);

// A look's card: its soft shadow, its fill and a border inside its edge.
struct CardPaint {
    Rgba fill;
    Rgba border;
    double borderWidth = 0;
};
void paintCard(QPainter& painter, const QRectF& rect, double radius, kit::SoftShadow& shadow, const CardPaint& paint);

}  // namespace velto::indicators
