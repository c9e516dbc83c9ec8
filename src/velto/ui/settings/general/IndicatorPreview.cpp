#include "velto/ui/settings/general/IndicatorPreview.h"

#include <QPainter>
#include <QPainterPath>
#include <string_view>

#include "velto/core/kit/VeltoStyle.h"
#include "velto/core/settings/general/IndicatorPreviewLayout.h"
#include "velto/core/settings/general/VariantTileLayout.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/Symbols.h"
#include "velto/ui/kit/Text.h"

namespace velto {

namespace {

using L = IndicatorPreviewLayout;

QRectF qt(const Rect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

Point point(QPointF p) {
    return {p.x(), p.y()};
}

QRectF centred(QPointF centre, Size size) {
    return qt(L::centred(point(centre), size));
}

void fillDot(QPainter& painter, const QRectF& box, Rgba color) {
    QPainterPath dot;
    dot.addEllipse(box);
    painter.fillPath(dot, kit::color(color));
}

void fillRounded(QPainter& painter, const QRectF& box, double radius, Rgba color) {
    painter.fillPath(kit::roundedRect(box, radius), kit::color(color));
}

void fillCapsule(QPainter& painter, const QRectF& box, Rgba color) {
    painter.fillPath(kit::capsule(box), kit::color(color));
}

// The size of one line of text.
Size textSize(std::string_view text, const TextRole& role) {
    return {kit::textWidth(text, role), kit::lineMetrics(role).height};
}

void drawText(QPainter& painter, const QRectF& box, std::string_view text, const TextRole& role, Rgba color) {
    kit::drawTextLine(painter, box.topLeft(), text, role, kit::color(color));
}

}  // namespace

IndicatorPreview::IndicatorPreview(OverlayVariant variant, QWidget* parent)
    : QWidget(parent), variant_(variant), orbHalo_(L::Orb::haloColor, L::Orb::haloBlurRadius, QPointF(0, 0)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize IndicatorPreview::sizeHint() const {
    return {0, int(VariantTileLayout::previewHeight)};
}

QSize IndicatorPreview::minimumSizeHint() const {
    return sizeHint();
}

void IndicatorPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    fillRounded(painter, bounds, VariantTileLayout::previewCornerRadius, VariantTileLayout::previewFill);
    const QPointF centre = bounds.center();
    switch (variant_) {
        case OverlayVariant::pill:
            return paintPillPreview(painter, centre);
        case OverlayVariant::orb:
            return paintOrbPreview(painter, centre);
        case OverlayVariant::transcriptBar:
            return paintBarPreview(painter, centre);
        case OverlayVariant::menuBarSwap:
            return paintMenuSwapPreview(painter, centre);
        case OverlayVariant::statusHud:
            return paintHUDPreview(painter, centre);
        case OverlayVariant::inlineGhost:
            return paintGhostPreview(painter, centre);
        case OverlayVariant::floatingPill:
            return paintFloatingPillPreview(painter, centre);
        case OverlayVariant::sonicOrb:
            return paintSonicOrbPreview(painter, centre);
        case OverlayVariant::cornerHud:
            return paintCornerHUDPreview(painter, centre);
    }
}

void IndicatorPreview::paintPillPreview(QPainter& painter, QPointF centre) const {
    using P = L::Pill;
    fillCapsule(painter, centred(centre, P::body), P::fill);
    std::vector<Size> items{{P::dot, P::dot}};
    for (double height : P::barHeights) items.push_back({P::barWidth, height});
    const auto boxes = L::row(point(centre), items, P::spacing);
    fillDot(painter, qt(boxes[0]), P::dotColor);
    for (std::size_t i = 1; i < boxes.size(); ++i) fillCapsule(painter, qt(boxes[i]), P::barFill);
}

void IndicatorPreview::paintOrbPreview(QPainter& painter, QPointF centre) {
    using O = L::Orb;
    const QRectF halo = centred(centre, {O::halo, O::halo});
    QPainterPath ring;
    ring.addEllipse(halo);
    ring.addEllipse(kit::inset(halo, O::haloWidth));
    orbHalo_.paint(painter, ring);
    const QRectF sphere = centred(centre, {O::sphere, O::sphere});
    QPainterPath disc;
    disc.addEllipse(sphere);
    painter.fillPath(disc, kit::brush(VeltoStyle::sonic, sphere));
}

void IndicatorPreview::paintBarPreview(QPainter& painter, QPointF centre) const {
    using B = L::Bar;
    fillRounded(painter, centred(centre, B::body), B::cornerRadius, B::fill);
    const auto boxes = L::row(point(centre), {{B::dot, B::dot}, B::line}, B::spacing);
    fillDot(painter, qt(boxes[0]), B::dotColor);
    fillRounded(painter, qt(boxes[1]), B::lineCornerRadius, B::lineFill);
}

void IndicatorPreview::paintMenuSwapPreview(QPainter& painter, QPointF centre) const {
    using M = L::MenuSwap;
    const QRectF bar = centred(centre, M::body);
    fillRounded(painter, bar, M::cornerRadius, M::fill);
    const QRectF symbol(bar.right() - M::symbolTrailingInset - M::symbolSize, centre.y() - M::symbolSize / 2, M::symbolSize, M::symbolSize);
    kit::drawSymbol(painter, M::symbol, symbol, kit::color(M::symbolColor));
}

void IndicatorPreview::paintHUDPreview(QPainter& painter, QPointF centre) const {
    using H = L::Hud;
    fillRounded(painter, centred(centre, H::body), H::cornerRadius, H::fill);
    std::vector<Size> items;
    for (const auto& element : H::elements) items.push_back(element.size);
    const auto boxes = L::row(point(centre), items, H::spacing);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (H::elements[i].round)
            fillDot(painter, qt(boxes[i]), H::elements[i].color);
        else
            painter.fillRect(qt(boxes[i]), kit::color(H::elements[i].color));
    }
}

void IndicatorPreview::paintGhostPreview(QPainter& painter, QPointF centre) const {
    using G = L::Ghost;
    const Size text = textSize(G::text, G::role);
    // Stacked from the top-leading corner: as large as the larger of the two.
    const Size stack{std::max(G::body.width, G::textInsetLeading + text.width), std::max(G::body.height, G::textInsetTop + text.height)};
    const QRectF box = centred(centre, stack);
    fillRounded(painter, QRectF(box.topLeft(), QSizeF(G::body.width, G::body.height)), G::cornerRadius, G::fill);
    drawText(painter, QRectF(box.topLeft() + QPointF(G::textInsetLeading, G::textInsetTop), QSizeF(text.width, text.height)), G::text,
             G::role, G::textColor);
}

void IndicatorPreview::paintFloatingPillPreview(QPainter& painter, QPointF centre) const {
    using F = L::FloatingPill;
    const QRectF body = centred(centre, F::body);
    fillCapsule(painter, body, F::fill);
    const auto boxes =
        L::row(point(centre), {{F::dot, F::dot}, F::sine, textSize(F::time, F::timeRole), textSize(F::label, F::labelRole)}, F::spacing);
    fillDot(painter, qt(boxes[0]), F::dotColor);
    painter.save();
    painter.translate(boxes[1].x, boxes[1].y);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kit::color(F::sineColor), F::sineWidth));
    painter.drawPath(kit::sineMini(QRectF(0, 0, F::sine.width, F::sine.height)));
    painter.restore();
    drawText(painter, qt(boxes[2]), F::time, F::timeRole, F::timeColor);
    drawText(painter, qt(boxes[3]), F::label, F::labelRole, F::labelColor);
    kit::strokeBorder(painter, body, F::body.height / 2, L::outlineWidth, kit::color(L::outline));
}

void IndicatorPreview::paintSonicOrbPreview(QPainter& painter, QPointF centre) const {
    using S = L::SonicOrb;
    const QRectF disc = centred(centre, {S::disc, S::disc});
    QPainterPath circle;
    circle.addEllipse(disc);
    painter.fillPath(circle, kit::color(S::fill));
    kit::strokeBorder(painter, disc, S::disc / 2, L::outlineWidth, kit::color(L::outline));
    for (const S::Ring& ring : S::rings) {
        const auto points = ring.shape.points(L::centred(point(centre), {ring.frame, ring.frame}));
        QPainterPath path(QPointF(points[0].x, points[0].y));
        for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i].x, points[i].y);
        path.closeSubpath();
        painter.strokePath(path, QPen(kit::color(ring.color), S::ringWidth));
    }
}

void IndicatorPreview::paintCornerHUDPreview(QPainter& painter, QPointF centre) const {
    using C = L::CornerHud;
    const QRectF body = centred(centre, C::body);
    fillRounded(painter, body, C::cornerRadius, C::fill);
    const Size caption = textSize(C::caption, C::captionRole);
    const Size time = textSize(C::time, C::timeRole);
    const Size text = textSize(C::text, C::textRole);
    const double rowHeight = std::max(C::dot, time.height);
    const double stackHeight = caption.height + C::spacing + rowHeight + C::spacing + text.height;
    const double left = body.left() + C::insetHorizontal;
    double top = centre.y() - stackHeight / 2;
    drawText(painter, QRectF(left, top, caption.width, caption.height), C::caption, C::captionRole, C::captionColor);
    top += caption.height + C::spacing;
    fillDot(painter, QRectF(left, top + (rowHeight - C::dot) / 2, C::dot, C::dot), C::dotColor);
    drawText(painter, QRectF(left + C::dot + C::rowSpacing, top + (rowHeight - time.height) / 2, time.width, time.height), C::time,
             C::timeRole, C::timeColor);
    top += rowHeight + C::spacing;
    drawText(painter, QRectF(left, top, text.width, text.height), C::text, C::textRole, C::textColor);
    kit::strokeBorder(painter, body, C::cornerRadius, L::outlineWidth, kit::color(L::outline));
}

}  // namespace velto
