#include "velto/ui/kit/VeltoButton.h"

#include <QPainter>
#include <cmath>

#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/Symbols.h"
#include "velto/ui/kit/Text.h"

namespace velto {

VeltoButton::VeltoButton(std::string title, std::optional<std::string> systemImage, VeltoBtnKind kind, VeltoBtnSize size, QWidget* parent)
    : QAbstractButton(parent), title_(std::move(title)), systemImage_(std::move(systemImage)), kind_(kind), size_(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setText(QString::fromStdString(title_));  // for accessibility and lookups
}

void VeltoButton::setTitle(std::string title) {
    title_ = std::move(title);
    setText(QString::fromStdString(title_));
    updateGeometry();
    update();
}

void VeltoButton::setKind(VeltoBtnKind kind) {
    kind_ = kind;
    update();
}

void VeltoButton::setSystemImage(std::optional<std::string> systemImage) {
    systemImage_ = std::move(systemImage);
    updateGeometry();
    update();
}

double VeltoButton::contentWidth() const {
    const VeltoButtonMetrics metrics = VeltoButtonLayout::metrics(size_);
    const double icon = systemImage_ ? metrics.iconSize + VeltoButtonLayout::iconSpacing : 0;
    return icon + kit::textWidth(title_, VeltoButtonLayout::titleRole(size_));
}

QSize VeltoButton::sizeHint() const {
    const VeltoButtonMetrics metrics = VeltoButtonLayout::metrics(size_);
    return {int(std::ceil(contentWidth() + 2 * metrics.horizontalPadding)), int(metrics.height)};
}

void VeltoButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void VeltoButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void VeltoButton::paintEvent(QPaintEvent*) {
    using L = VeltoButtonLayout;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VeltoButtonMetrics metrics = L::metrics(size_);
    const VeltoButtonColors colors = L::colors(kind_, hovered_);
    const QRectF bounds = rect();
    painter.fillPath(kit::roundedRect(bounds, L::cornerRadius), kit::brush(colors.fill, bounds));
    kit::strokeBorder(painter, bounds, L::cornerRadius, L::borderWidth, kit::color(colors.border));

    const QColor foreground = kit::color(colors.foreground);
    double x = (width() - contentWidth()) / 2;
    if (systemImage_) {
        const QRectF icon(x, (height() - metrics.iconSize) / 2, metrics.iconSize, metrics.iconSize);
        kit::drawSymbol(painter, *systemImage_, icon, foreground, FontWeight::medium);
        x += metrics.iconSize + L::iconSpacing;
    }
    const TextRole title = L::titleRole(size_);
    kit::drawTextLine(painter, QPointF(x, (height() - kit::lineMetrics(title).height) / 2), title_, title, foreground);
}

}  // namespace velto
