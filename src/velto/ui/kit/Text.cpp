#include "velto/ui/kit/Text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextDocument>
#include <QWidget>
#include <cmath>

namespace velto::kit {

namespace {

QFont::Weight qtWeight(FontWeight weight) {
    switch (weight) {
        case FontWeight::light:
            return QFont::Light;
        case FontWeight::regular:
            return QFont::Normal;
        case FontWeight::medium:
            return QFont::Medium;
        case FontWeight::semibold:
            return QFont::DemiBold;
        case FontWeight::bold:
            return QFont::Bold;
    }
    return QFont::Normal;
}

QFont baseFont(const TextRole& role, int pixelSize, double tracking) {
    QFont font;
    if (role.design == FontDesign::monospaced) {
        font.setFamilies({monospacedFamily});
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
    } else {
        font.setFamilies({sansFamily});
        font.setStyleHint(QFont::SansSerif);
    }
    font.setPixelSize(std::max(1, pixelSize));
    font.setWeight(qtWeight(role.weight));
    font.setItalic(role.italic);
    if (tracking != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

// Fractional sizes are set at a whole multiple and drawn scaled back down.
struct ScaledFont {
    QFont font;
    double scale;  // logical points per font pixel
};

ScaledFont scaledFont(const TextRole& role) {
    int factor = 8;
    for (int candidate : {1, 2, 4}) {
        const double pixels = role.size * candidate;
        if (std::abs(pixels - std::round(pixels)) < 1e-9) {
            factor = candidate;
            break;
        }
    }
    return {baseFont(role, int(std::lround(role.size * factor)), role.tracking * factor), 1.0 / factor};
}

}  // namespace

QFont font(const TextRole& role) {
    return baseFont(role, int(std::lround(role.size)), role.tracking);
}

LineMetrics lineMetrics(const TextRole& role) {
    const ScaledFont scaled = scaledFont(role);
    QFontMetricsF metrics(scaled.font);
    return {metrics.ascent() * scaled.scale, metrics.descent() * scaled.scale, metrics.lineSpacing() * scaled.scale};
}

double textWidth(std::string_view text, const TextRole& role) {
    const ScaledFont scaled = scaledFont(role);
    return QFontMetricsF(scaled.font).horizontalAdvance(QString::fromUtf8(text.data(), qsizetype(text.size()))) * scaled.scale;
}

TextMeasure textMeasure(const TextRole& role) {
    const ScaledFont scaled = scaledFont(role);
    return [metrics = QFontMetricsF(scaled.font), scale = scaled.scale](std::string_view text) {
        return metrics.horizontalAdvance(QString::fromUtf8(text.data(), qsizetype(text.size()))) * scale;
    };
}

void drawTextLine(QPainter& painter, QPointF topLeft, std::string_view text, const TextRole& role, const QColor& color) {
    if (text.empty()) return;
    const ScaledFont scaled = scaledFont(role);
    painter.save();
    painter.translate(topLeft);
    painter.scale(scaled.scale, scaled.scale);
    painter.setFont(scaled.font);
    painter.setPen(color);
    painter.drawText(QPointF(0, QFontMetricsF(scaled.font).ascent()), QString::fromUtf8(text.data(), qsizetype(text.size())));
    painter.restore();
}

void plainToolTip(QWidget* widget, std::string_view text) {
    const QString plain = QString::fromUtf8(text.data(), qsizetype(text.size()));
    widget->setToolTip(plain.isEmpty() ? QString() : Qt::convertFromPlainText(plain, Qt::WhiteSpaceNormal));
}

}  // namespace velto::kit
