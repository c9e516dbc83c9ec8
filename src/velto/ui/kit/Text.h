#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>
#include <string>
#include <string_view>

#include "velto/core/kit/TextRole.h"
#include "velto/core/kit/TextTruncation.h"

class QPainter;
class QWidget;

// Text in the interface's pinned fonts. One point is one logical pixel.
namespace velto::kit {

// The families scripts/setup installs.
inline constexpr const char* sansFamily = "Inter";
inline constexpr const char* monospacedFamily = "JetBrains Mono";

// The font for a standard control (QLineEdit, QPlainTextEdit, menus). Qt
// gives fonts whole pixel sizes only, so 11.5 is set at 12 here; everything
// the kit measures and draws itself uses the exact size.
QFont font(const TextRole& role);

struct LineMetrics {
    double ascent = 0;
    double descent = 0;
    double height = 0;  // one line's box: ascent, descent and the font's gap
};
LineMetrics lineMetrics(const TextRole& role);

double textWidth(std::string_view text, const TextRole& role);
TextMeasure textMeasure(const TextRole& role);

// One line of text whose line box starts at `topLeft`.
void drawTextLine(QPainter& painter, QPointF topLeft, std::string_view text, const TextRole& role, const QColor& color);

// A tooltip that shows the text as it is: markup in outside text is never
// interpreted. An empty text removes the tooltip.
void plainToolTip(QWidget* widget, std::string_view text);

}  // namespace velto::kit
