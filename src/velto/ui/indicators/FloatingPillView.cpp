#include "velto/ui/indicators/FloatingPillView.h"

#include <QPainter>
#include <cmath>

#include "velto/core/indicators/ElapsedTime.h"
#include "velto/core/indicators/OverlayChrome.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/Text.h"

namespace velto {

using L = FloatingPillLayout;
using indicators::qtRect;

FloatingPillView::FloatingPillView(const FloatingPillState& state, const Animator& animator, WallClock clock, QWidget* parent)
    : QWidget(parent),
      state_(state),
      animator_(animator),
      clock_(std::move(clock)),
      timerLineHeight_(kit::lineMetrics(L::timer).height),
      textLineHeight_(kit::lineMetrics(L::partial).height),
      seconds_(OverlayChrome::timelineSeconds(clock_())),
      dot_(L::live),
      shadow_(L::shadow, L::shadowRadius, QPointF(0, L::shadowOffsetY)) {
    setAttribute(Qt::WA_TranslucentBackground);
    refreshTexts();
    connect(&state, &FloatingPillState::phaseChanged, this, [this] {
        refreshTexts();
        dot_.sync(isVisible(), state_.phase(), animator_, this);
        update();
    });
    connect(&state, &FloatingPillState::durationChanged, this, &FloatingPillView::refreshTexts);
    connect(&state, &FloatingPillState::partialTextChanged, this, &FloatingPillView::refreshTexts);
    connect(&state, &FloatingPillState::pulseChanged, this, qOverload<>(&QWidget::update));
}

FloatingPillView::~FloatingPillView() = default;

L::Geometry FloatingPillView::geometry() const {
    return L::geometry(timerWidth_, text_.width, timerLineHeight_, textLineHeight_);
}

QSize FloatingPillView::sizeHint() const {
    const Size size = geometry().size;
    return {int(std::ceil(size.width)), int(std::ceil(size.height))};
}

void FloatingPillView::refreshTexts() {
    std::string timer = secondsWithTenths(state_.duration());
    auto text = indicators::headCutLine(L::partialDisplay(state_.phase(), state_.partialText()), L::partial, L::textMaxWidth);
    if (timer == timerText_ && text.text == text_.text) return;
    const QSize before = sizeHint();
    if (timer != timerText_) timerWidth_ = kit::textWidth(timer, L::timer);
    timerText_ = std::move(timer);
    text_ = std::move(text);
    if (sizeHint() != before) updateGeometry();
    update();
}

void FloatingPillView::advanceFrame() {
    seconds_ = OverlayChrome::timelineSeconds(clock_());
    update();
}

void FloatingPillView::showEvent(QShowEvent*) {
    dot_.sync(true, state_.phase(), animator_, this);
    timeline_.run(true, animator_, AnimationLoop::frameTimeline, this, [this] { advanceFrame(); });
}

void FloatingPillView::hideEvent(QHideEvent*) {
    dot_.sync(false, state_.phase(), animator_, this);
    timeline_.run(false, animator_, AnimationLoop::frameTimeline, this);
}

void FloatingPillView::paintWaveform(QPainter& painter, const QRectF& canvas) const {
    for (const auto& trace : L::traces) {
        const auto points = L::tracePath(state_.pulse(), trace, seconds_);
        QPainterPath path(canvas.topLeft() + QPointF(points[0].x, points[0].y));
        for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(canvas.topLeft() + QPointF(points[i].x, points[i].y));
        painter.strokePath(path, QPen(kit::color(trace.color), L::traceLineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    }
}

QPainterPath FloatingPillView::outline() const {
    return kit::capsule(qtRect(geometry().capsule));
}

void FloatingPillView::paintEvent(QPaintEvent*) {
    const auto g = geometry();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = qtRect(g.capsule);
    indicators::paintCard(painter, capsule, capsule.height() / 2, shadow_,
                          {.fill = L::surface.opacity(L::surfaceOpacity), .border = L::border, .borderWidth = L::borderWidth});
    dot_.paint(painter, qtRect(g.dot), state_.phase());
    paintWaveform(painter, qtRect(g.waveform));
    kit::drawTextLine(painter, {g.timerTopLeft.x, g.timerTopLeft.y}, timerText_, L::timer, kit::color(L::textSecondary));
    kit::drawTextLine(painter, {g.textTopLeft.x, g.textTopLeft.y}, text_.text, L::partial, kit::color(L::textPrimary));
}

}  // namespace velto
