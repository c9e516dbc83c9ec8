#pragma once

#include <QColor>
#include <QRectF>
#include <string_view>
#include <vector>

#include "velto/core/kit/TextRole.h"

class QPainter;

// Our own drawings of the symbols the interface names ("checkmark",
// "doc.on.doc", "exclamationmark.triangle.fill", ...), line art in one colour.
namespace velto::kit {

// Draws the symbol centred in `box` at the size of the box's shorter side
// (a symbol of N points in an N x N box); heavier weights draw thicker
// lines. An unknown name draws nothing and answers false.
bool drawSymbol(QPainter& painter, std::string_view name, const QRectF& box, const QColor& color, FontWeight weight = FontWeight::regular);
bool hasSymbol(std::string_view name);
std::vector<std::string_view> symbolNames();

}  // namespace velto::kit
