#include "velto/ui/settings/actions/RulePaneWidgets.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QScrollArea>

#include "velto/core/kit/PaneMetrics.h"
#include "velto/core/kit/VeltoStyle.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/ScrollBars.h"
#include "velto/ui/kit/Symbols.h"
#include "velto/ui/kit/Text.h"

namespace velto::rulepane {

ShapeBox::ShapeBox(double radius, Rgba fill, Rgba border, QWidget* parent, double dash)
    : QWidget(parent), radius_(radius), fill_(fill), border_(border), dash_(dash) {}

void ShapeBox::setColors(Rgba fill, Rgba border) {
    fill_ = fill;
    border_ = border;
    update();
}

void ShapeBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    painter.fillPath(kit::roundedRect(bounds, radius_), kit::color(fill_));
    if (dash_ <= 0) {
        kit::strokeBorder(painter, bounds, radius_, PaneMetrics::hairline, kit::color(border_));
        return;
    }
    QPen pen(kit::color(border_), PaneMetrics::hairline);
    pen.setDashPattern({dash_, dash_});
    painter.strokePath(kit::roundedRect(bounds, radius_), pen);
}

SymbolView::SymbolView(std::string symbol, const TextRole& role, Rgba color, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), role_(role), color_(color) {
    setFixedSize(sizeHint());
}

void SymbolView::setSymbol(std::string symbol, Rgba color) {
    symbol_ = std::move(symbol);
    color_ = color;
    update();
}

QSize SymbolView::sizeHint() const {
    return {int(std::ceil(role_.size)), int(std::ceil(role_.size))};
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    kit::drawSymbol(painter, symbol_, rect(), kit::color(color_), role_.weight);
}

HoverButton::HoverButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::TabFocus);
}

void HoverButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void HoverButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

SymbolTile::SymbolTile(const Look& look, QWidget* parent)
    : ShapeBox(look.radius, look.fill, look.border, parent), symbol_(new SymbolView("", look.symbolRole, look.symbolColor, this)) {
    setFixedSize(int(look.side), int(look.side));
    stack<QHBoxLayout>(this, 0)->addWidget(symbol_, 0, Qt::AlignCenter);
}

QWidget* scrollingContent(QWidget* owner) {
    auto* scroll = new QScrollArea(owner);
    scroll->setFrameShape(QFrame::NoFrame);
    kit::styleScrollBars(*scroll);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    stack<QVBoxLayout>(owner, 0)->addWidget(scroll);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    return content;
}

SymbolButton::SymbolButton(std::string symbol, const TextRole& role, Rgba color, Rgba hoverColor, double inset, QWidget* parent)
    : HoverButton(parent), symbol_(std::move(symbol)), role_(role), color_(color), hoverColor_(hoverColor), inset_(inset) {
    setFixedSize(sizeHint());
}

void SymbolButton::setSymbol(std::string symbol, Rgba color) {
    symbol_ = std::move(symbol);
    color_ = hoverColor_ = color;
    update();
}

QSize SymbolButton::sizeHint() const {
    const int side = int(std::ceil(role_.size + 2 * inset_));
    return {side, side};
}

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    kit::drawSymbol(painter, symbol_, QRectF(rect()).adjusted(inset_, inset_, -inset_, -inset_), kit::color(currentColor()), role_.weight);
}

Strip::Strip(Rgba color, Qt::Orientation along, double thickness, QWidget* parent) : QWidget(parent), color_(color) {
    if (along == Qt::Horizontal) {
        setFixedHeight(int(thickness));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(int(thickness));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void Strip::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), kit::color(color_));
}

QLineEdit* plainField(const TextRole& role, Rgba color, const char* placeholder, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setFrame(false);
    field->setFont(kit::font(role));
    field->setPlaceholderText(QString::fromUtf8(placeholder));
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, kit::color(color));
    palette.setColor(QPalette::PlaceholderText, kit::color(VeltoStyle::fg3));
    field->setPalette(palette);
    field->setTextMargins(0, 0, 0, 0);
    return field;
}

void setOpacity(QWidget* widget, double opacity) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
    effect->setEnabled(opacity < 1);
}

void showText(QLineEdit* field, const std::string& text) {
    const QString wanted = QString::fromStdString(text);
    if (field->text() != wanted) field->setText(wanted);
}

}  // namespace velto::rulepane
