#include "velto/ui/settings/SidebarRow.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "velto/core/settings/SettingsSidebarLayout.h"
#include "velto/core/settings/SidebarRowLayout.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/Symbols.h"
#include "velto/ui/kit/Text.h"

namespace velto {

using L = SidebarRowLayout;

SidebarRow::SidebarRow(SettingsPane item, QWidget* parent) : QAbstractButton(parent), item_(item) {
    setObjectName(QString::fromUtf8(rawValue(item).data(), qsizetype(rawValue(item).size())));
    setText(QString::fromUtf8(title(item).data(), qsizetype(title(item).size())));  // for accessibility and lookups
    // The sidebar lets the selected row alone take it.
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SidebarRow::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

void SidebarRow::setBadge(std::optional<std::string> badge) {
    if (badge == badge_) return;
    badge_ = std::move(badge);
    update();
}

QRectF SidebarRow::body() const {
    return QRectF(L::margin, 0, std::max(0.0, width() - 2 * L::margin), L::height);
}

QSize SidebarRow::sizeHint() const {
    return {int(SettingsSidebarLayout::width), int(L::height)};
}

double SidebarRow::focusRingRadius() const {
    return L::cornerRadius;
}

bool SidebarRow::hitButton(const QPoint& position) const {
    return body().contains(position);
}

void SidebarRow::setHovered(bool hovered) {
    if (hovered == hovered_) return;
    hovered_ = hovered;
    update();
}

void SidebarRow::enterEvent(QEnterEvent* event) {
    setHovered(body().contains(event->position()));
    QAbstractButton::enterEvent(event);
}

void SidebarRow::mouseMoveEvent(QMouseEvent* event) {
    setHovered(body().contains(event->position()));
    QAbstractButton::mouseMoveEvent(event);
}

void SidebarRow::leaveEvent(QEvent* event) {
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void SidebarRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = this->body();
    painter.fillPath(kit::roundedRect(body, L::cornerRadius), kit::color(L::shade(selected_, hovered_)));

    double x = body.left() + L::insetHorizontal;
    const double middle = body.center().y();
    const QRectF icon(x + (L::iconFrameWidth - L::iconSize) / 2, middle - L::iconSize / 2, L::iconSize, L::iconSize);
    kit::drawSymbol(painter, systemImage(item_), icon, kit::color(L::iconColor(selected_)), L::iconWeight);
    x += L::iconFrameWidth + L::spacing;

    const TextRole titleRole = L::titleRole(selected_);
    kit::drawTextLine(painter, QPointF(x, middle - kit::lineMetrics(titleRole).height / 2), title(item_), titleRole,
                      kit::color(L::titleColor(selected_)));

    if (badge_) {
        const double textWidth = kit::textWidth(*badge_, L::badgeRole);
        const double textHeight = kit::lineMetrics(L::badgeRole).height;
        const QRectF pill(body.right() - L::insetHorizontal - textWidth - 2 * L::badgeInsetHorizontal,
                          middle - textHeight / 2 - L::badgeInsetVertical, textWidth + 2 * L::badgeInsetHorizontal,
                          textHeight + 2 * L::badgeInsetVertical);
        painter.fillPath(kit::roundedRect(pill, L::badgeCornerRadius), kit::color(L::badgeFill));
        kit::drawTextLine(painter, QPointF(pill.left() + L::badgeInsetHorizontal, pill.top() + L::badgeInsetVertical), *badge_,
                          L::badgeRole, kit::color(L::badgeColor));
    }

    if (selected_) {
        const QRectF indicator(body.left() + L::indicatorOffset, middle - L::indicatorHeight / 2, L::indicatorWidth, L::indicatorHeight);
        painter.fillPath(kit::roundedRect(indicator, L::indicatorCornerRadius), kit::brush(L::indicatorFill, indicator));
    }
}

}  // namespace velto
