#include "velto/ui/indicators/SonicOrbView.h"

#include <QPainter>
#include <QPointer>

#include "velto/core/indicators/SonicOrbLayout.h"
#include "velto/ui/indicators/IndicatorPainting.h"
#include "velto/ui/kit/Paint.h"

namespace velto {

using L = SonicOrbLayout;

SonicOrbView::SonicOrbView(const SonicOrbState& state, const Animator& animator, WallClock clock, QWidget* parent)
    : QWidget(parent),
      state_(state),
      animator_(animator),
      clock_(std::move(clock)),
      scale_(L::scale(state.phase())),
      opacity_(L::opacity(state.phase())),
      seconds_(L::timelineSeconds(clock_())),
      shadow_(L::shadow, L::shadowRadius, QPointF(0, L::shadowOffsetY)) {
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&state, &SonicOrbState::phaseChanged, this, &SonicOrbView::moveToPhase);
    connect(&state, &SonicOrbState::pulseChanged, this, qOverload<>(&QWidget::update));
}

SonicOrbView::~SonicOrbView() = default;

QSize SonicOrbView::sizeHint() const {
    return {int(L::viewSide), int(L::viewSide)};
}

void SonicOrbView::advanceFrame() {
    seconds_ = L::timelineSeconds(clock_());
    update();
}

void SonicOrbView::moveToPhase() {
    const double fromScale = scale_, fromOpacity = opacity_;
    const double toScale = L::scale(state_.phase()), toOpacity = L::opacity(state_.phase());
    if (!isVisible()) {
        phaseMotion_.reset();
        scale_ = toScale;
        opacity_ = toOpacity;
        update();
        return;
    }
    if (fromScale == toScale && fromOpacity == toOpacity) return;
    QPointer<SonicOrbView> self(this);
    auto apply = [=](double t) {
        if (!self) return;
        self->scale_ = fromScale + (toScale - fromScale) * t;
        self->opacity_ = fromOpacity + (toOpacity - fromOpacity) * t;
        self->update();
    };
    phaseMotion_ = animator_.animate(0, 1, L::phaseMotion, apply, [self] {
        if (self) self->phaseMotion_.reset();
    });
}

// A panel comes up from the hidden look, so the view grows and fades in with
// the phase it was shown for.
void SonicOrbView::showEvent(QShowEvent*) {
    scale_ = L::scale(OverlayPhase::hidden);
    opacity_ = L::opacity(OverlayPhase::hidden);
    timeline_.run(true, animator_, AnimationLoop::frameTimeline, this, [this] { advanceFrame(); });
    moveToPhase();
}

void SonicOrbView::hideEvent(QHideEvent*) {
    timeline_.run(false, animator_, AnimationLoop::frameTimeline, this);
    moveToPhase();
}

QPainterPath SonicOrbView::outline() const {
    return indicators::circle(QRectF(L::padding, L::padding, L::disc, L::disc));
}

void SonicOrbView::paintEvent(QPaintEvent*) {
    if (opacity_ <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(L::viewSide / 2, L::viewSide / 2);
    painter.translate(centre);
    painter.scale(scale_, scale_);
    painter.translate(-centre);
    painter.setOpacity(opacity_);

    const QRectF disc(L::padding, L::padding, L::disc, L::disc);
    const QPainterPath discPath = indicators::circle(disc);
    shadow_.paint(painter, discPath);
    painter.fillPath(discPath, kit::color(L::surface.opacity(L::surfaceOpacity)));
    kit::strokeBorder(painter, disc, L::disc / 2, L::discBorderWidth, kit::color(L::discBorder));

    const float pulse = state_.pulse();
    for (const auto& ring : L::rings) {
        const auto points = L::ringPoints({L::disc, L::disc}, pulse, ring, seconds_);
        QPainterPath path(QPointF(disc.x() + points[0].x, disc.y() + points[0].y));
        for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(disc.x() + points[i].x, disc.y() + points[i].y);
        path.closeSubpath();
        painter.strokePath(path, QPen(kit::color(ring.color), L::ringLineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    }
}

}  // namespace velto
