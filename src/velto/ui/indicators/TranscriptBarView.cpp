#include "velto/ui/indicators/TranscriptBarView.h"

#include <QPainter>
#include <QPointer>

#include "velto/ui/indicators/IndicatorPainting.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/Text.h"

namespace velto {

using L = TranscriptBarLayout;
using indicators::qtRect;

namespace {
kit::SoftShadow glow(OverlayPhase phase) {
    return {L::dotColor(phase).opacity(L::dotGlowOpacity), L::dotGlowRadius, QPointF(0, 0)};
}
}  // namespace

TranscriptBarView::TranscriptBarView(const TranscriptBarState& state, const Animator& animator, QWidget* parent)
    : QWidget(parent),
      state_(state),
      animator_(animator),
      lineHeight_(kit::lineMetrics(L::transcript).height),
      captionHeight_(kit::lineMetrics(L::caption).height),
      captionWidths_{kit::textWidth(L::listeningCaption, L::caption), kit::textWidth(L::transcribingCaption, L::caption)},
      shownLevel_(state.level()),
      glows_{glow(OverlayPhase::hidden), glow(OverlayPhase::recording), glow(OverlayPhase::transcribing)},
      shadow_(L::shadow, L::shadowRadius, QPointF(0, L::shadowOffsetY)) {
    setAttribute(Qt::WA_TranslucentBackground);
    refreshText(false);
    connect(&state, &TranscriptBarState::phaseChanged, this, [this] {
        refreshText(isVisible());
        update();
    });
    connect(&state, &TranscriptBarState::partialTextChanged, this, [this] { refreshText(isVisible()); });
    connect(&state, &TranscriptBarState::levelChanged, this, &TranscriptBarView::moveDot);
}

TranscriptBarView::~TranscriptBarView() = default;

L::Geometry TranscriptBarView::geometry() const {
    return L::geometry(width(), captionWidths_[state_.phase() == OverlayPhase::transcribing ? 1 : 0]);
}

// The bar takes the size its panel is given.
QSize TranscriptBarView::sizeHint() const {
    return {int(L::panelSize.width), int(L::panelSize.height)};
}

void TranscriptBarView::refreshText(bool animated) {
    const std::string text = L::transcriptText(state_.phase(), state_.partialText());
    auto lines = kit::headTruncatedLines(text, geometry().textWidth, L::transcriptLines, kit::textMeasure(L::transcript));
    const Rgba color = L::textColor(state_.partialText());
    if (lines == lines_ && color == color_) return;
    previous_ = {std::move(lines_), color_};
    lines_ = std::move(lines);
    color_ = color;
    update();
    if (!animated) {
        textMotion_.reset();
        textFade_ = 1;
        return;
    }
    QPointer<TranscriptBarView> self(this);
    textMotion_ = animator_.animate(
        0, 1, L::textMotion,
        [self](double value) {
            if (!self) return;
            self->textFade_ = value;
            self->update();
        },
        [self] {
            if (self) self->textMotion_.reset();
        });
}

void TranscriptBarView::moveDot() {
    if (!isVisible()) {
        dotMotion_.reset();
        shownLevel_ = state_.level();
        update();
        return;
    }
    QPointer<TranscriptBarView> self(this);
    dotMotion_ = animator_.animate(
        shownLevel_, state_.level(), L::dotMotion,
        [self](double level) {
            if (!self) return;
            self->shownLevel_ = level;
            self->update();
        },
        [self] {
            if (self) self->dotMotion_.reset();
        });
}

void TranscriptBarView::resizeEvent(QResizeEvent*) {
    refreshText(false);
}

void TranscriptBarView::hideEvent(QHideEvent*) {
    moveDot();
    textMotion_.reset();
    textFade_ = 1;
}

void TranscriptBarView::paintLines(QPainter& painter, const std::vector<std::string>& lines, double x, double middleY, Rgba color,
                                   double opacity) const {
    if (opacity <= 0) return;
    painter.save();
    painter.setOpacity(opacity);
    double y = middleY - double(lines.size()) * lineHeight_ / 2;
    for (const auto& line : lines) {
        kit::drawTextLine(painter, {x, y}, line, L::transcript, kit::color(color));
        y += lineHeight_;
    }
    painter.restore();
}

QPainterPath TranscriptBarView::outline() const {
    return kit::roundedRect(qtRect(geometry().card), L::cornerRadius);
}

void TranscriptBarView::paintEvent(QPaintEvent*) {
    const OverlayPhase phase = state_.phase();
    const auto g = geometry();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    indicators::paintCard(painter, qtRect(g.card), L::cornerRadius, shadow_,
                          {.fill = L::surface.opacity(L::surfaceOpacity), .border = L::border, .borderWidth = L::borderWidth});

    const QRectF dot = qtRect(g.dot);
    painter.save();
    painter.translate(dot.center());
    painter.scale(dotScale(), dotScale());
    const QPainterPath dotPath = indicators::circle(dot.translated(-dot.center()));
    glows_[std::size_t(phase)].paint(painter, dotPath);
    painter.fillPath(dotPath, kit::color(L::dotColor(phase)));
    painter.restore();
    kit::drawTextLine(painter, {g.captionX, g.middleY - captionHeight_ / 2}, caption(), L::caption, kit::color(L::textSecondary));

    paintLines(painter, previous_.lines, g.textX, g.middleY, previous_.color, 1 - textFade_);
    paintLines(painter, lines_, g.textX, g.middleY, color_, textFade_);
}

}  // namespace velto
