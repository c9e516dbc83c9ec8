#include "velto/ui/indicators/GhostView.h"

#include <QPainter>
#include <cmath>

#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/Text.h"

namespace velto {

using L = GhostLayout;
using indicators::qtRect;

GhostView::GhostView(const GhostState& state, QWidget* parent)
    : QWidget(parent),
      state_(state),
      lineHeight_(kit::lineMetrics(L::text).height),
      shadow_(L::shadow, L::shadowRadius, QPointF(0, L::shadowOffsetY)) {
    setAttribute(Qt::WA_TranslucentBackground);
    refreshText();
    connect(&state, &GhostState::phaseChanged, this, &GhostView::refreshText);
    connect(&state, &GhostState::partialTextChanged, this, &GhostView::refreshText);
    connect(&state, &GhostState::usingFallbackChanged, this, qOverload<>(&QWidget::update));
}

GhostView::~GhostView() = default;

L::Geometry GhostView::geometry() const {
    return L::geometry(text_.width, lineHeight_);
}

QSize GhostView::sizeHint() const {
    const Size size = geometry().size;
    return {int(std::ceil(size.width)), int(std::ceil(size.height))};
}

void GhostView::refreshText() {
    auto text = indicators::headCutLine(L::displayText(state_.phase(), state_.partialText()), L::text, L::textMaxWidth);
    update();  // the dot's colour follows the phase
    if (text.text == text_.text) return;
    const QSize before = sizeHint();
    text_ = std::move(text);
    if (sizeHint() != before) updateGeometry();
}

QPainterPath GhostView::outline() const {
    return kit::roundedRect(qtRect(geometry().card), L::cornerRadius);
}

void GhostView::paintEvent(QPaintEvent*) {
    const auto g = geometry();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    indicators::paintCard(painter, qtRect(g.card), L::cornerRadius, shadow_,
                          {.fill = L::surface, .border = L::border, .borderWidth = L::borderWidth});
    painter.save();
    painter.setOpacity(L::dotOpacityFor(state_.usingFallback()));
    painter.fillPath(indicators::circle(qtRect(g.dot)), kit::color(L::dotColor(state_.phase())));
    painter.restore();
    kit::drawTextLine(painter, {g.textTopLeft.x, g.textTopLeft.y}, text_.text, L::text, kit::color(L::textColor(state_.partialText())));
}

}  // namespace velto
