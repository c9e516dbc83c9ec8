#include "velto/ui/kit/CapsuleButtons.h"

#include <QPainter>
#include <cmath>

#include "velto/core/kit/CapsuleButtonLayout.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/Symbols.h"
#include "velto/ui/kit/Text.h"

namespace velto {

namespace {
using P = VeltoPrimaryButtonLayout;
using G = VeltoGhostButtonLayout;
}  // namespace

TitledButton::TitledButton(std::string title, QWidget* parent) : QAbstractButton(parent), title_(std::move(title)) {
    setText(QString::fromStdString(title_));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

QSize VeltoPrimaryButton::sizeHint() const {
    const double content = kit::textWidth(title(), P::titleRole) + P::spacing + P::chevronSize;
    const double height = std::max(kit::lineMetrics(P::titleRole).height, P::chevronSize) + 2 * P::paddingY;
    return {int(std::ceil(content + 2 * P::paddingX)), int(std::ceil(height))};
}

void VeltoPrimaryButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) {
        const QPointF centre = QRectF(rect()).center();
        painter.translate(centre);
        painter.scale(P::pressedScale, P::pressedScale);
        painter.translate(-centre);
    }
    const QRectF bounds(rect());
    painter.save();
    painter.setOpacity(isDown() ? P::pressedOpacity : 1);
    painter.fillPath(kit::capsule(bounds), kit::gradient(VeltoStyle::sonic, bounds));
    painter.restore();
    kit::strokeBorder(painter, bounds, bounds.height() / 2, P::outlineWidth, kit::color(P::outline));

    const QColor foreground = kit::color(P::foreground);
    const double textHeight = kit::lineMetrics(P::titleRole).height;
    kit::drawTextLine(painter, QPointF(P::paddingX, (height() - textHeight) / 2), title(), P::titleRole, foreground);
    const double x = P::paddingX + kit::textWidth(title(), P::titleRole) + P::spacing;
    kit::drawSymbol(painter, P::chevron, QRectF(x, (height() - P::chevronSize) / 2, P::chevronSize, P::chevronSize), foreground,
                    FontWeight::semibold);
}

QSize VeltoGhostButton::sizeHint() const {
    return {int(std::ceil(kit::textWidth(title(), G::titleRole) + 2 * G::paddingX)),
            int(std::ceil(kit::lineMetrics(G::titleRole).height + 2 * G::paddingY))};
}

void VeltoGhostButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    painter.fillPath(kit::capsule(bounds), kit::color(isDown() ? G::pressedFill : G::fill));
    kit::drawTextLine(painter, QPointF(G::paddingX, (height() - kit::lineMetrics(G::titleRole).height) / 2), title(), G::titleRole,
                      kit::color(G::foreground));
}

}  // namespace velto
