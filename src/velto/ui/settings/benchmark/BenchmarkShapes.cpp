#include "velto/ui/settings/benchmark/BenchmarkShapes.h"

#include <QPainter>

#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/Symbols.h"

namespace velto {

RoundedShape::RoundedShape(Look look, QWidget* parent) : QWidget(parent), look_(std::move(look)) {}

void RoundedShape::setLook(Look look) {
    look_ = std::move(look);
    update();
}

void RoundedShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    painter.fillPath(kit::roundedRect(bounds, look_.cornerRadius), kit::brush(look_.fill, bounds));
    if (look_.borderWidth > 0) kit::strokeBorder(painter, bounds, look_.cornerRadius, look_.borderWidth, kit::color(look_.border));
    if (!look_.symbol) return;
    const double size = look_.symbolSize;
    kit::drawSymbol(painter, *look_.symbol, QRectF((width() - size) / 2, (height() - size) / 2, size, size), kit::color(look_.symbolColor),
                    look_.symbolWeight);
}

SymbolButton::SymbolButton(std::string symbol, double size, Rgba color, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), color_(color) {
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(int(size), int(size));
    setCursor(Qt::PointingHandCursor);
}

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    kit::drawSymbol(painter, symbol_, rect(), kit::color(color_));
}

}  // namespace velto
