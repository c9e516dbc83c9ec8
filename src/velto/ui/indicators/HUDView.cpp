#include "velto/ui/indicators/HUDView.h"

#include <QPainter>
#include <QPointer>
#include <algorithm>

#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/Text.h"

namespace velto {

using L = StatusHUDLayout;
using Element = StatusHUDLayout::Element;

namespace {
kit::SoftShadow glow(OverlayPhase phase) {
    return {L::lampColor(phase).opacity(L::lampGlowOpacity), L::lampGlowRadius, QPointF(0, 0)};
}
double labelWidth(const char* text) {
    return kit::textWidth(text, L::meterLabel);
}
}  // namespace

HUDView::HUDView(const HUDState& state, const Animator& animator, QWidget* parent)
    : QWidget(parent),
      state_(state),
      animator_(animator),
      labelHeight_(kit::lineMetrics(L::meterLabel).height),
      valueHeight_(kit::lineMetrics(L::meterValue).height),
      codeHeight_(kit::lineMetrics(L::code).height),
      engineLabelWidth_(labelWidth(L::engineLabel)),
      timeLabelWidth_(labelWidth(L::timeLabel)),
      languageWidth_(std::max(labelWidth(L::languageLabel), kit::textWidth(L::languageValue, L::meterValue))),
      shownLevel_(state.level()),
      glows_{glow(OverlayPhase::hidden), glow(OverlayPhase::recording), glow(OverlayPhase::transcribing)},
      shadow_(L::shadow, L::shadowRadius, QPointF(0, L::shadowOffsetY)) {
    setAttribute(Qt::WA_TranslucentBackground);
    refresh();
    connect(&state, &HUDState::phaseChanged, this, &HUDView::refresh);
    connect(&state, &HUDState::durationChanged, this, &HUDView::refresh);
    connect(&state, &HUDState::partialTextChanged, this, &HUDView::refresh);
    connect(&state, &HUDState::engineNameChanged, this, &HUDView::refresh);
    connect(&state, &HUDState::levelChanged, this, &HUDView::moveFill);
}

HUDView::~HUDView() = default;

// The strip takes the size its panel is given.
QSize HUDView::sizeHint() const {
    return {int(L::panelSize.width), int(L::panelSize.height)};
}

const L::Placed& HUDView::placed(Element element) const {
    return *std::find_if(row_.begin(), row_.end(), [element](const L::Placed& p) { return p.element == element; });
}

double HUDView::fillWidth() const {
    return std::max(placed(Element::level).width - 2 * L::clusterPadding, 0.0) * shownLevel_;
}

// Texts and the row follow the state and the width.
void HUDView::refresh() {
    timeText_ = L::formatTime(state_.duration());
    L::ContentWidths widths;
    widths.phase = L::lampDiameter + L::lampSpacing + kit::textWidth(L::codeText(state_.phase()), L::code);
    widths.engine = std::max(engineLabelWidth_, kit::textWidth(state_.engineName(), L::meterValue));
    widths.language = languageWidth_;
    widths.time = std::max(timeLabelWidth_, kit::textWidth(timeText_, L::meterValue));
    row_ = L::row(width(), widths);
    const auto preview = L::partialPreview(state_.phase(), state_.partialText());
    partial_ =
        indicators::headCutLine(preview.text, L::partialValue, std::max(placed(Element::partial).width - 2 * L::clusterPadding, 0.0));
    partialColor_ = preview.color;
    update();
}

void HUDView::moveFill() {
    if (!isVisible()) {
        fillMotion_.reset();
        shownLevel_ = state_.level();
        update();
        return;
    }
    QPointer<HUDView> self(this);
    fillMotion_ = animator_.animate(
        shownLevel_, state_.level(), L::fillMotion,
        [self](double level) {
            if (!self) return;
            self->shownLevel_ = level;
            self->update();
        },
        [self] {
            if (self) self->fillMotion_.reset();
        });
}

void HUDView::resizeEvent(QResizeEvent*) {
    refresh();
}

void HUDView::hideEvent(QHideEvent*) {
    moveFill();
}

void HUDView::paintMeter(QPainter& painter, const L::Placed& cell, const char* labelText, const std::string& value,
                         const TextRole& valueRole, Rgba valueColor) const {
    const Rect strip = L::strip(width());
    const double top = strip.y + strip.height / 2 - (labelHeight_ + L::meterSpacing + valueHeight_) / 2;
    const double x = cell.x + L::clusterPadding;
    kit::drawTextLine(painter, {x, top}, labelText, L::meterLabel, kit::color(L::text2));
    kit::drawTextLine(painter, {x, top + labelHeight_ + L::meterSpacing}, value, valueRole, kit::color(valueColor));
}

QPainterPath HUDView::outline() const {
    return kit::roundedRect(indicators::qtRect(L::strip(width())), L::cornerRadius);
}

void HUDView::paintEvent(QPaintEvent*) {
    const OverlayPhase phase = state_.phase();
    const QRectF strip = indicators::qtRect(L::strip(width()));
    const double middleY = strip.center().y();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    indicators::paintCard(painter, strip, L::cornerRadius, shadow_,
                          {.fill = L::surface.opacity(L::surfaceOpacity), .border = L::border, .borderWidth = L::borderWidth});

    for (const auto& cell : row_) {
        switch (cell.element) {
            case Element::divider:
                painter.fillRect(QRectF(cell.x, middleY - L::dividerSize.height / 2, L::dividerSize.width, L::dividerSize.height),
                                 kit::color(L::divider));
                break;
            case Element::phase: {
                const QRectF lamp(cell.x + L::clusterPadding, middleY - L::lampDiameter / 2, L::lampDiameter, L::lampDiameter);
                const QPainterPath lampPath = indicators::circle(lamp);
                glows_[std::size_t(phase)].paint(painter, lampPath);
                painter.fillPath(lampPath, kit::color(L::lampColor(phase)));
                kit::drawTextLine(painter, {lamp.right() + L::lampSpacing, middleY - codeHeight_ / 2}, L::codeText(phase), L::code,
                                  kit::color(L::text0));
                break;
            }
            case Element::engine:
                paintMeter(painter, cell, L::engineLabel, state_.engineName(), L::meterValue, L::text0);
                break;
            case Element::language:
                paintMeter(painter, cell, L::languageLabel, L::languageValue, L::meterValue, L::text0);
                break;
            case Element::time:
                paintMeter(painter, cell, L::timeLabel, timeText_, L::meterValue, L::text0);
                break;
            case Element::partial:
                paintMeter(painter, cell, L::partialLabel, partial_.text, L::partialValue, partialColor_);
                break;
            case Element::level: {
                const double top = middleY - (labelHeight_ + L::levelSpacing + L::barHeight) / 2;
                const double x = cell.x + L::clusterPadding;
                kit::drawTextLine(painter, {x, top}, L::levelLabel, L::meterLabel, kit::color(L::text2));
                const QRectF track(x, top + labelHeight_ + L::levelSpacing, std::max(cell.width - 2 * L::clusterPadding, 0.0),
                                   L::barHeight);
                painter.fillPath(kit::roundedRect(track, L::barRadius), kit::color(L::track));
                const QRectF fill(track.topLeft(), QSizeF(fillWidth(), L::barHeight));
                if (fill.width() > 0) painter.fillPath(kit::roundedRect(fill, L::barRadius), kit::brush(L::fill, fill));
                break;
            }
        }
    }
}

}  // namespace velto
