#include "velto/ui/settings/RoundedBox.h"

#include <QChildEvent>
#include <QLayout>
#include <QPainter>

#include "velto/core/kit/PaneMetrics.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/Symbols.h"

namespace velto {

RoundedBox::RoundedBox(double radius, Rgba fill, std::optional<Rgba> border, QWidget* parent)
    : QWidget(parent), radius_(radius), fill_(fill), border_(border) {}

void RoundedBox::setFill(Rgba fill) {
    if (fill == fill_) return;
    fill_ = fill;
    update();
}

void RoundedBox::setBorder(std::optional<Rgba> border) {
    border_ = border;
    update();
}

void RoundedBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const double radius = radius_ < 0 ? bounds.height() / 2 : radius_;
    painter.fillPath(kit::roundedRect(bounds, radius), kit::color(fill_));
    if (border_) kit::strokeBorder(painter, bounds, radius, PaneMetrics::hairline, kit::color(*border_));
}

SymbolView::SymbolView(std::string name, double size, Rgba color, FontWeight weight, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), size_(size), color_(color), weight_(weight) {
    setFixedSize(int(size), int(size));
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    kit::drawSymbol(painter, name_, QRectF(0, 0, size_, size_), kit::color(color_), weight_);
}

PlainButton::PlainButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

QSize PlainButton::sizeHint() const {
    return layout() ? layout()->sizeHint() : QSize();
}

void PlainButton::paintEvent(QPaintEvent*) {}

void PlainButton::childEvent(QChildEvent* event) {
    if (event->added() && event->child()->isWidgetType())
        static_cast<QWidget*>(event->child())->setAttribute(Qt::WA_TransparentForMouseEvents);
    QAbstractButton::childEvent(event);
}

void PlainButton::enterEvent(QEnterEvent*) {
    hovered_ = true;
    emit hoverChanged();
}

void PlainButton::leaveEvent(QEvent*) {
    hovered_ = false;
    emit hoverChanged();
}

}  // namespace velto
