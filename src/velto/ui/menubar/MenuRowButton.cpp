#include "velto/ui/menubar/MenuRowButton.h"

#include <QEnterEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/Symbols.h"
#include "velto/ui/kit/Text.h"

namespace velto {

using L = MenuBarPopoverLayout;

MenuRowButton::MenuRowButton(MenuBarPopoverRow row, const QWidget* clip, QWidget* parent)
    : QAbstractButton(parent), row_(row), clip_(clip) {
    setText(QString::fromUtf8(row_.title.data(), qsizetype(row_.title.size())));  // for accessibility
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize MenuRowButton::sizeHint() const {
    const double keys = !row_.keys.empty() ? L::rowSpacing + kit::textWidth(row_.keys, L::rowKeysRole) : 0;
    const double width = 2 * L::rowInsetHorizontal + L::rowSymbolFrame + L::rowSpacing + kit::textWidth(row_.title, L::rowTitleRole) + keys;
    const double content = std::max({kit::lineMetrics(L::rowTitleRole).height, kit::lineMetrics(L::rowKeysRole).height, L::rowSymbolSize});
    return {int(std::ceil(width)), int(std::ceil(content + 2 * L::rowInsetVertical))};
}

void MenuRowButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MenuRowButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void MenuRowButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isHighlighted()) {
        painter.save();
        if (clip_)
            painter.setClipPath(kit::roundedRect(QRectF(clip_->rect()), L::cornerRadius).translated(-QPointF(mapTo(clip_, QPoint()))));
        painter.fillRect(rect(), kit::color(L::rowHighlight));
        painter.restore();
    }
    const double middle = height() / 2.0;
    double x = L::rowInsetHorizontal;
    const QRectF symbol(x + (L::rowSymbolFrame - L::rowSymbolSize) / 2, middle - L::rowSymbolSize / 2, L::rowSymbolSize, L::rowSymbolSize);
    kit::drawSymbol(painter, row_.systemImage, symbol, kit::color(row_.tint), L::rowSymbolWeight);
    x += L::rowSymbolFrame + L::rowSpacing;
    kit::drawTextLine(painter, QPointF(x, middle - kit::lineMetrics(L::rowTitleRole).height / 2), row_.title, L::rowTitleRole,
                      kit::color(L::rowTitleColor));
    if (!row_.keys.empty()) {
        const double keysX = width() - L::rowInsetHorizontal - kit::textWidth(row_.keys, L::rowKeysRole);
        kit::drawTextLine(painter, QPointF(keysX, middle - kit::lineMetrics(L::rowKeysRole).height / 2), row_.keys, L::rowKeysRole,
                          kit::color(L::rowKeysColor));
    }
}

}  // namespace velto
