#include "velto/ui/kit/VeltoToggle.h"

#include <QPainter>
#include <QPointer>

#include "velto/core/kit/VeltoToggleLayout.h"
#include "velto/ui/kit/Paint.h"

namespace velto {

using L = VeltoToggleLayout;

VeltoToggle::VeltoToggle(const Animator& animator, QWidget* parent)
    : QAbstractButton(parent), animator_(animator), knobShadow_(L::knobShadow, L::knobShadowRadius, QPointF(0, L::knobShadowOffsetY)) {
    setCheckable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
}

QSize VeltoToggle::sizeHint() const {
    return {int(L::trackWidth), int(L::trackHeight)};
}

// setChecked() from the owner comes here; a click goes through nextCheckState().
void VeltoToggle::checkStateSet() {
    moveKnob();
}

void VeltoToggle::nextCheckState() {
    QAbstractButton::nextCheckState();
    moveKnob();
}

void VeltoToggle::moveKnob() {
    const double target = isChecked() ? 1 : 0;
    if (!isVisible()) {
        motion_.reset();
        position_ = target_ = target;
        update();
        return;
    }
    if (target == target_ && (motion_ || position_ == target)) return;
    target_ = target;
    QPointer<VeltoToggle> self(this);
    auto apply = [self](double position) {
        if (!self) return;
        self->position_ = position;
        self->update();
    };
    motion_ = animator_.animate(position_, target, L::motion, apply, [self] {
        if (self) self->motion_.reset();
    });
}

void VeltoToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, L::trackWidth, L::trackHeight);
    const QPainterPath capsule = kit::capsule(track);
    // The fill blends from the off colour to the gradient as the knob moves.
    if (position_ < 1) {
        painter.setOpacity(1 - position_);
        painter.fillPath(capsule, kit::color(L::offTrack));
    }
    if (position_ > 0) {
        painter.setOpacity(position_);
        painter.fillPath(capsule, kit::gradient(L::onTrack, track));
    }
    painter.setOpacity(1);
    QPainterPath knob;
    knob.addEllipse(QRectF(L::knobX(position_), (L::trackHeight - L::knobDiameter) / 2, L::knobDiameter, L::knobDiameter));
    knobShadow_.paint(painter, knob);
    painter.fillPath(knob, kit::color(L::knob));
}

}  // namespace velto
