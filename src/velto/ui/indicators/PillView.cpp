#include "velto/ui/indicators/PillView.h"

#include <QPainter>
#include <cmath>

#include "velto/core/indicators/PillLayout.h"
#include "velto/ui/indicators/IndicatorPainting.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/Text.h"

namespace velto {

using L = PillLayout;
using indicators::qtRect;

PillView::PillView(const PillState& state, const Animator& animator, QWidget* parent)
    : QWidget(parent),
      state_(state),
      animator_(animator),
      lineHeight_(kit::lineMetrics(L::label).height),
      bars_(targetHeights()),
      shadow_(L::shadow, L::shadowRadius, QPointF(0, L::shadowOffsetY)),
      glow_(L::dotGlow, L::dotGlowRadius, QPointF(0, 0)) {
    setAttribute(Qt::WA_TranslucentBackground);
    refreshLabel();
    connect(&state, &PillState::phaseChanged, this, [this] {
        refreshLabel();
        syncPulse();
        if (!animates()) moveBars();
        update();
    });
    connect(&state, &PillState::levelsChanged, this, &PillView::moveBars);
    connect(&state, &PillState::durationChanged, this, &PillView::refreshLabel);
    connect(&state, &PillState::partialTextChanged, this, &PillView::refreshLabel);
}

PillView::~PillView() = default;

QSize PillView::sizeHint() const {
    const Size size = L::geometry(labelWidth_, lineHeight_).size;
    return {int(std::ceil(size.width)), int(std::ceil(size.height))};
}

void PillView::refreshLabel() {
    std::string label = L::labelText(state_.phase(), state_.partialText(), state_.duration());
    if (label == label_) return;
    label_ = std::move(label);
    const QSize before = sizeHint();
    labelWidth_ = kit::textWidth(label_, L::label);
    if (sizeHint() != before) updateGeometry();
    update();
}

PillView::Bars::Heights PillView::targetHeights() const {
    Bars::Heights heights;
    for (std::size_t i = 0; i < heights.size(); ++i) heights[i] = L::barHeight(state_.levels()[i]);
    return heights;
}

bool PillView::animates() const {
    return isVisible() && state_.phase() != OverlayPhase::hidden;
}

void PillView::moveBars() {
    bars_.moveTo(targetHeights(), animates(), animator_, L::barMotion, this);
}

void PillView::syncPulse() {
    pulse_.run(isVisible() && state_.phase() == OverlayPhase::recording, animator_, L::pulse, this);
}

void PillView::showEvent(QShowEvent*) {
    syncPulse();
}

void PillView::hideEvent(QHideEvent*) {
    syncPulse();
    moveBars();
}

QPainterPath PillView::outline() const {
    return kit::capsule(qtRect(L::geometry(labelWidth_, lineHeight_).capsule));
}

void PillView::paintEvent(QPaintEvent*) {
    const OverlayPhase phase = state_.phase();
    const auto geometry = L::geometry(labelWidth_, lineHeight_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF capsuleRect = qtRect(geometry.capsule);
    const QPainterPath capsule = kit::capsule(capsuleRect);
    shadow_.paint(painter, capsule);
    painter.fillPath(capsule, kit::color(L::surface.opacity(L::surfaceOpacity)));
    kit::strokeBorder(painter, capsuleRect, capsuleRect.height() / 2, L::borderWidth, kit::color(L::border));

    const QRectF dot = qtRect(geometry.dot);
    painter.save();
    painter.translate(dot.center());
    painter.scale(L::dotScale(pulse_.value()), L::dotScale(pulse_.value()));
    painter.setOpacity(L::dotOpacity(pulse_.value()));
    const QPainterPath dotPath = indicators::circle(dot.translated(-dot.center()));
    if (phase == OverlayPhase::recording) glow_.paint(painter, dotPath);
    painter.fillPath(dotPath, kit::color(L::dotColor(phase)));
    painter.restore();

    const QColor barColor = kit::color(L::barColor(phase));
    for (std::size_t i = 0; i < L::barCount; ++i) painter.fillPath(kit::capsule(qtRect(L::barRect(geometry, i, bars_[i]))), barColor);

    kit::drawTextLine(painter, {geometry.labelTopLeft.x, geometry.labelTopLeft.y}, label_, L::label, kit::color(L::textSecondary));
}

}  // namespace velto
