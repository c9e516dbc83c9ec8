#include "velto/ui/indicators/FloatingPillView.h"

#include <QPaintEvent>
#include <QPainter>
#include <cmath>

#include "velto/core/indicators/ElapsedTime.h"
#include "velto/core/indicators/OverlayChrome.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/Text.h"

namespace velto {

using L = FloatingPillLayout;
using indicators::qtRect;

namespace {

// What a change of a part repaints, in whole points.
QRect areaOf(const Rect& area) {
    return qtRect(area).toAlignedRect();
}

// One line of text, kept inside its area so that repainting the area alone
// leaves nothing of it behind.
void paintLine(QPainter& painter, const Rect& area, Point topLeft, const std::string& text, const TextRole& role, Rgba color) {
    painter.save();
    painter.setClipRect(qtRect(area), Qt::IntersectClip);
    kit::drawTextLine(painter, {topLeft.x, topLeft.y}, text, role, kit::color(color));
    painter.restore();
}

}  // namespace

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
    connect(&state, &FloatingPillState::pulseChanged, this, [this] { update(areaOf(geometry().waveformArea)); });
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
    const auto before = geometry();
    const bool timerChanged = timer != timerText_, textChanged = text.text != text_.text;
    if (timerChanged) timerWidth_ = kit::textWidth(timer, L::timer);
    timerText_ = std::move(timer);
    text_ = std::move(text);
    const auto after = geometry();
    if (after.size != before.size) {
        updateGeometry();
        update();
        return;
    }
    // The card stays as it is: a changed line is drawn again where it was and where it is.
    if (timerChanged) update(areaOf(before.timerArea).united(areaOf(after.timerArea)));
    if (textChanged) update(areaOf(before.textArea).united(areaOf(after.textArea)));
}

void FloatingPillView::advanceFrame() {
    seconds_ = OverlayChrome::timelineSeconds(clock_());
    update(areaOf(geometry().waveformArea));
}

void FloatingPillView::showEvent(QShowEvent*) {
    dot_.sync(true, state_.phase(), animator_, this);
    timeline_.run(true, animator_, AnimationLoop::frameTimeline, this, [this] { advanceFrame(); });
}

void FloatingPillView::hideEvent(QHideEvent*) {
    dot_.sync(false, state_.phase(), animator_, this);
    timeline_.run(false, animator_, AnimationLoop::frameTimeline, this);
}

void FloatingPillView::paintWaveform(QPainter& painter, const L::Geometry& g) const {
    painter.save();
    // Whatever the pulse, the traces stay inside what a frame repaints.
    painter.setClipRect(qtRect(g.waveformArea), Qt::IntersectClip);
    const QPointF origin(g.waveform.x, g.waveform.y);
    for (const auto& trace : L::traces) {
        const auto points = L::tracePath(state_.pulse(), trace, seconds_);
        QPainterPath path(origin + QPointF(points[0].x, points[0].y));
        for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(origin + QPointF(points[i].x, points[i].y));
        painter.strokePath(path, QPen(kit::color(trace.color), L::traceLineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    }
    painter.restore();
}

QPainterPath FloatingPillView::outline() const {
    return kit::capsule(qtRect(geometry().capsule));
}

void FloatingPillView::paintEvent(QPaintEvent* event) {
    const auto g = geometry();
    // A frame asks for the waveform's area, a tick for the time's: a part
    // outside what is asked for is left out. The card lies under every part.
    const QRegion& asked = event->region();
    auto reaches = [&asked](const QRectF& area) { return asked.intersects(area.toAlignedRect()); };
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = qtRect(g.capsule);
    indicators::paintCard(painter, capsule, capsule.height() / 2, shadow_,
                          {.fill = L::surface.opacity(L::surfaceOpacity), .border = L::border, .borderWidth = L::borderWidth});
    const QRectF dot = qtRect(g.dot);
    if (reaches(dot_.area(dot))) dot_.paint(painter, dot, state_.phase());
    if (reaches(qtRect(g.waveformArea))) paintWaveform(painter, g);
    if (reaches(qtRect(g.timerArea))) paintLine(painter, g.timerArea, g.timerTopLeft, timerText_, L::timer, L::textSecondary);
    if (reaches(qtRect(g.textArea))) paintLine(painter, g.textArea, g.textTopLeft, text_.text, L::partial, L::textPrimary);
}

}  // namespace velto
