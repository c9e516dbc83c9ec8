#include "velto/ui/indicators/OrbView.h"

#include <QPainter>
#include <QPointer>
#include <cmath>
#include <numbers>

#include "velto/core/indicators/OrbLayout.h"
#include "velto/ui/indicators/IndicatorPainting.h"
#include "velto/ui/kit/Paint.h"

namespace velto {

using L = OrbLayout;
using indicators::qtRect;

OrbView::OrbView(const OrbState& state, const Animator& animator, QWidget* parent)
    : QWidget(parent),
      state_(state),
      animator_(animator),
      haloLevel_(state.level()),
      bars_(targetHeights()),
      halo_(L::live, L::haloBlurRadius, QPointF(0, 0)),
      sphereShadow_(L::sphereShadow, L::sphereShadowRadius, QPointF(0, L::sphereShadowOffsetY)) {
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&state, &OrbState::phaseChanged, this, [this] {
        if (!animates()) settle();
        syncSpinner();
        update();
    });
    connect(&state, &OrbState::levelChanged, this, &OrbView::moveHalo);
    connect(&state, &OrbState::levelsChanged, this, &OrbView::moveBars);
}

OrbView::~OrbView() = default;

QSize OrbView::sizeHint() const {
    return {int(L::viewSide), int(L::viewSide)};
}

bool OrbView::animates() const {
    return isVisible() && state_.phase() != OverlayPhase::hidden;
}

OrbView::Bars::Heights OrbView::targetHeights() const {
    Bars::Heights heights;
    for (std::size_t i = 0; i < heights.size(); ++i) heights[i] = L::barHeight(state_.levels()[i]);
    return heights;
}

// Every value at its target at once, nothing running.
void OrbView::settle() {
    haloMotion_.reset();
    haloLevel_ = state_.level();
    bars_.moveTo(targetHeights(), false, animator_, L::barMotion, this);
}

void OrbView::moveHalo() {
    if (!animates()) return settle();
    QPointer<OrbView> self(this);
    haloMotion_ = animator_.animate(
        haloLevel_, state_.level(), L::haloMotion,
        [self](double level) {
            if (!self) return;
            self->haloLevel_ = level;
            self->update();
        },
        [self] {
            if (self) self->haloMotion_.reset();
        });
}

void OrbView::moveBars() {
    if (!animates()) return settle();
    bars_.moveTo(targetHeights(), true, animator_, L::barMotion, this);
}

void OrbView::syncSpinner() {
    spinner_.run(isVisible() && state_.phase() == OverlayPhase::transcribing, animator_, L::spinnerTurn, this);
}

void OrbView::showEvent(QShowEvent*) {
    syncSpinner();
}

void OrbView::hideEvent(QHideEvent*) {
    syncSpinner();
    settle();
}

QPainterPath OrbView::outline() const {
    return indicators::circle(
        QRectF(L::centre - L::sphereDiameter / 2, L::centre - L::sphereDiameter / 2, L::sphereDiameter, L::sphereDiameter));
}

void OrbView::paintEvent(QPaintEvent*) {
    const OverlayPhase phase = state_.phase();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(L::centre, L::centre);

    // The halo: a ring inside the frame's edge, blurred, scaled about the centre.
    const QRectF frame(L::frameOrigin, L::frameOrigin, L::frame, L::frame);
    QPainterPath ring = indicators::circle(frame);
    ring.addEllipse(kit::inset(frame, L::haloStrokeWidth));
    painter.save();
    painter.translate(centre);
    painter.scale(L::haloScale(haloLevel_), L::haloScale(haloLevel_));
    painter.translate(-centre);
    painter.setOpacity(L::haloOpacity(phase, haloLevel_));
    halo_.paint(painter, ring);
    painter.restore();

    const QRectF sphere(L::centre - L::sphereDiameter / 2, L::centre - L::sphereDiameter / 2, L::sphereDiameter, L::sphereDiameter);
    const QPainterPath spherePath = indicators::circle(sphere);
    sphereShadow_.paint(painter, spherePath);
    painter.fillPath(spherePath, kit::brush(L::sonic, sphere));
    kit::strokeBorder(painter, sphere, L::sphereDiameter / 2, L::sphereBorderWidth, kit::color(L::sphereBorder));

    if (phase == OverlayPhase::recording) {
        const QColor fill = kit::color(L::barFill);
        for (std::size_t i = 0; i < L::barCount; ++i) painter.fillPath(kit::capsule(qtRect(L::barRect(i, bars_[i]))), fill);
    } else if (phase == OverlayPhase::transcribing) {
        paintSpinner(painter);
    }
}

void OrbView::paintSpinner(QPainter& painter) const {
    const double radius = L::spinnerDiameter / 2;
    painter.save();
    painter.translate(L::centre, L::centre);
    painter.scale(L::spinnerScale, L::spinnerScale);
    for (int spoke = 0; spoke < L::spinnerSpokes; ++spoke) {
        const double angle = 2 * std::numbers::pi * spoke / L::spinnerSpokes;
        const QPointF direction(std::sin(angle), -std::cos(angle));
        QPen pen(kit::color(L::spinnerTint.opacity(L::spokeOpacity(spoke, spinner_.value()))), L::spinnerSpokeWidth, Qt::SolidLine,
                 Qt::RoundCap);
        painter.setPen(pen);
        painter.drawLine(direction * radius * L::spinnerInnerRadius, direction * (radius - L::spinnerSpokeWidth / 2));
    }
    painter.restore();
}

}  // namespace velto
