#include "velto/ui/indicators/IndicatorPainting.h"

#include <QPainter>

#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/SoftShadow.h"
#include "velto/ui/kit/Text.h"

namespace velto::indicators {

HeadCutLine headCutLine(std::string_view text, const TextRole& role, double maxWidth) {
    HeadCutLine line{kit::headTruncated(text, maxWidth, kit::textMeasure(role))};
    line.width = kit::textWidth(line.text, role);
    return line;
}

void paintCard(QPainter& painter, const QRectF& rect, double radius, kit::SoftShadow& shadow, const CardPaint& paint) {
    const QPainterPath path = kit::roundedRect(rect, radius);
    shadow.paint(painter, path);
    painter.fillPath(path, kit::color(paint.fill));
    kit::strokeBorder(painter, rect, radius, paint.borderWidth, kit::color(paint.border));
}

}  // namespace velto::indicators
