#include "velto/ui/indicators/CornerHUDView.h"

#include <QPainter>
#include <QPointer>
#include <cmath>

#include "velto/core/indicators/ElapsedTime.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/Text.h"

namespace velto {

using L = CornerHUDLayout;
using indicators::qtRect;

CornerHUDView::CornerHUDView(const CornerHUDState& state, const Animator& animator, QWidget* parent)
    : QWidget(parent),
      state_(state),
      animator_(animator),
      lines_{kit::lineMetrics(L::title).height, kit::lineMetrics(L::timer).height, kit::lineMetrics(L::preview).height},
      titleWidth_(kit::textWidth(L::titleText, L::title)),
      appearance_(L::appearance(state.phase())),
      dot_(L::live),
      shadow_(L::shadow, L::shadowRadius, QPointF(0, L::shadowOffsetY)) {
    setAttribute(Qt::WA_TranslucentBackground);
    refreshTexts();
    connect(&state, &CornerHUDState::phaseChanged, this, [this] {
        refreshTexts();
        dot_.sync(isVisible(), state_.phase(), animator_, this);
        moveToPhase();
        update();
    });
    connect(&state, &CornerHUDState::durationChanged, this, &CornerHUDView::refreshTexts);
    connect(&state, &CornerHUDState::partialTextChanged, this, &CornerHUDView::refreshTexts);
}

CornerHUDView::~CornerHUDView() = default;

L::Geometry CornerHUDView::geometry() const {
    return L::geometry(titleWidth_, timerWidth_, preview_.width, lines_);
}

QSize CornerHUDView::sizeHint() const {
    const Size size = geometry().size;
    return {int(std::ceil(size.width)), int(std::ceil(size.height))};
}

void CornerHUDView::refreshTexts() {
    std::string timer = secondsWithTenths(state_.duration());
    auto preview = indicators::headCutLine(L::displayText(state_.phase(), state_.partialText()), L::preview, L::previewMaxWidth);
    if (timer == timerText_ && preview.text == preview_.text) return;
    const QSize before = sizeHint();
    if (timer != timerText_) timerWidth_ = kit::textWidth(timer, L::timer);
    timerText_ = std::move(timer);
    preview_ = std::move(preview);
    if (sizeHint() != before) updateGeometry();
    update();
}

// Shown, the card moves to the phase's place; hidden, it waits there for
// the next show, which moves it from where it stands.
void CornerHUDView::moveToPhase() {
    const double target = L::appearance(state_.phase());
    if (!isVisible() || appearance_ == target) return;
    QPointer<CornerHUDView> self(this);
    appearanceMotion_ = animator_.animate(
        appearance_, target, L::appearanceMotion,
        [self](double value) {
            if (!self) return;
            self->appearance_ = value;
            self->update();
        },
        [self] {
            if (self) self->appearanceMotion_.reset();
        });
}

void CornerHUDView::showEvent(QShowEvent*) {
    dot_.sync(true, state_.phase(), animator_, this);
    moveToPhase();
}

void CornerHUDView::hideEvent(QHideEvent*) {
    dot_.sync(false, state_.phase(), animator_, this);
    appearanceMotion_.reset();
    appearance_ = L::appearance(state_.phase());
}

QPainterPath CornerHUDView::outline() const {
    const auto g = geometry();
    return kit::roundedRect(qtRect(g.card), L::cornerRadius).translated((width() - g.size.width) / 2, (height() - g.size.height) / 2);
}

void CornerHUDView::paintEvent(QPaintEvent*) {
    if (appearance_ <= 0) return;
    const auto g = geometry();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A view larger than the card holds it in its middle; hidden, it has risen.
    painter.translate((width() - g.size.width) / 2, (height() - g.size.height) / 2 - L::hiddenRise * (1 - appearance_));
    painter.setOpacity(appearance_);

    indicators::paintCard(painter, qtRect(g.card), L::cornerRadius, shadow_,
                          {.fill = L::surface.opacity(L::surfaceOpacity), .border = L::border, .borderWidth = L::borderWidth});
    kit::drawTextLine(painter, {g.titleTopLeft.x, g.titleTopLeft.y}, L::titleText, L::title, kit::color(L::textSecondary));
    dot_.paint(painter, qtRect(g.dot), state_.phase());
    kit::drawTextLine(painter, {g.timerTopLeft.x, g.timerTopLeft.y}, timerText_, L::timer, kit::color(L::textSecondary));
    kit::drawTextLine(painter, {g.previewTopLeft.x, g.previewTopLeft.y}, preview_.text, L::preview, kit::color(L::textPrimary));
}

}  // namespace velto
