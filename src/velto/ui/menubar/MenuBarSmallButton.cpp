#include "velto/ui/menubar/MenuBarSmallButton.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "velto/core/menubar/MenuBarPopoverLayout.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/Symbols.h"
#include "velto/ui/kit/Text.h"

namespace velto {

using L = MenuBarPopoverLayout;

MenuBarSmallButton::MenuBarSmallButton(std::string title, std::string systemImage, QWidget* parent)
    : QAbstractButton(parent), title_(std::move(title)), systemImage_(std::move(systemImage)) {
    setText(QString::fromStdString(title_));  // for accessibility
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize MenuBarSmallButton::sizeHint() const {
    const double width = 2 * L::copyInsetHorizontal + L::copySymbolSize + L::copySpacing + kit::textWidth(title_, L::copyRole);
    const double height = 2 * L::copyInsetVertical + std::max(kit::lineMetrics(L::copyRole).height, L::copySymbolSize);
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void MenuBarSmallButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    painter.fillPath(kit::capsule(bounds), kit::color(L::copyFill));
    kit::strokeBorder(painter, bounds, bounds.height() / 2, L::copyBorderWidth, kit::color(L::copyBorder));
    const double middle = bounds.height() / 2;
    const QColor color = kit::color(L::copyColor);
    double x = L::copyInsetHorizontal;
    kit::drawSymbol(painter, systemImage_, QRectF(x, middle - L::copySymbolSize / 2, L::copySymbolSize, L::copySymbolSize), color,
                    L::copySymbolWeight);
    x += L::copySymbolSize + L::copySpacing;
    kit::drawTextLine(painter, QPointF(x, middle - kit::lineMetrics(L::copyRole).height / 2), title_, L::copyRole, color);
}

}  // namespace velto
