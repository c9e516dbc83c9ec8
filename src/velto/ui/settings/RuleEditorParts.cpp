#include "velto/ui/settings/RuleEditorParts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/ScrollBars.h"
#include "velto/ui/kit/Symbols.h"
#include "velto/ui/kit/Text.h"

namespace velto::rules {

RoundedBox::RoundedBox(double cornerRadius, Rgba fill, Rgba border, double borderWidth, QWidget* parent)
    : QWidget(parent), radius_(cornerRadius), fill_(fill), border_(border), borderWidth_(borderWidth) {}

void RoundedBox::setColors(Rgba fill, Rgba border) {
    if (fill == fill_ && border == border_) return;
    fill_ = fill;
    border_ = border;
    update();
}

void RoundedBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(kit::roundedRect(rect(), radius_), kit::color(fill_));
    if (borderWidth_ > 0) kit::strokeBorder(painter, rect(), radius_, borderWidth_, kit::color(border_));
}

Hairline::Hairline(Rgba color, double height, QWidget* parent) : QWidget(parent), color_(color) {
    setFixedHeight(int(std::ceil(height)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Hairline::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), kit::color(color_));
}

SymbolView::SymbolView(const char* symbol, double size, Rgba color, FontWeight weight, QWidget* parent)
    : QWidget(parent), symbol_(symbol), size_(size), color_(color), weight_(weight) {
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
}

void SymbolView::setColor(Rgba color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    kit::drawSymbol(painter, symbol_, QRectF((width() - size_) / 2, (height() - size_) / 2, size_, size_), kit::color(color_), weight_);
}

TextPill::TextPill(const TextRole& role, Rgba textColor, const Shape& shape, QWidget* parent)
    : QWidget(parent),
      role_(role),
      textColor_(textColor),
      insetHorizontal_(shape.insetHorizontal),
      insetVertical_(shape.insetVertical),
      radius_(shape.cornerRadius),
      borderWidth_(shape.borderWidth),
      minWidth_(shape.minWidth) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TextPill::setText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    updateGeometry();
    update();
}

void TextPill::setLook(const Look& look) {
    if (look == look_) return;
    look_ = look;
    update();
}

QSize TextPill::sizeHint() const {
    const double width = std::max(minWidth_, kit::textWidth(text_, role_) + 2 * insetHorizontal_);
    const double height = kit::lineMetrics(role_).height + 2 * insetVertical_;
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void TextPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(look_.opacity);
    painter.fillPath(kit::roundedRect(rect(), radius_), kit::color(look_.fill));
    if (borderWidth_ > 0) kit::strokeBorder(painter, rect(), radius_, borderWidth_, kit::color(look_.border));
    const double textWidth = kit::textWidth(text_, role_);
    const double lineHeight = kit::lineMetrics(role_).height;
    kit::drawTextLine(painter, QPointF((width() - textWidth) / 2, (height() - lineHeight) / 2), text_, role_, kit::color(textColor_));
}

QScrollArea* paneScrollArea(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName("scrollArea");
    scroll->setFrameShape(QFrame::NoFrame);
    kit::styleScrollBars(*scroll);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

QLineEdit* plainField(const char* placeholder, const TextRole& role, Rgba color, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setFrame(false);
    field->setPlaceholderText(QString::fromUtf8(placeholder));
    field->setFont(kit::font(role));
    field->setTextMargins(0, 0, 0, 0);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, kit::color(color));
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    return field;
}

void showText(QLineEdit* field, const std::string& text) {
    const QString shown = QString::fromStdString(text);
    if (field->text() != shown) field->setText(shown);
}

SearchField::SearchField(const SearchFieldStyle& spec, QWidget* parent)
    : RoundedBox(spec.cornerRadius, spec.fill, spec.border, spec.borderWidth, parent) {
    auto* row = new QHBoxLayout(this);
    const int vertical = spec.height > 0 ? 0 : int(spec.insetVertical);
    row->setContentsMargins(int(spec.insetHorizontal), vertical, int(spec.insetHorizontal), vertical);
    row->setSpacing(int(spec.spacing));
    row->addWidget(new SymbolView(spec.symbol, spec.symbolSize, spec.symbolColor, FontWeight::regular, this), 0, Qt::AlignVCenter);
    field_ = plainField(spec.placeholder, spec.role, spec.textColor, this);
    field_->setObjectName("searchField");
    if (spec.fieldWidth > 0) field_->setFixedWidth(int(spec.fieldWidth));
    row->addWidget(field_, spec.fieldWidth > 0 ? 0 : 1, Qt::AlignVCenter);
    if (spec.height > 0) setFixedHeight(int(spec.height));
    if (spec.maxWidth > 0) setMaximumWidth(int(spec.maxWidth));
    setSizePolicy(spec.fieldWidth > 0 ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
}

}  // namespace velto::rules
