#include "velto/ui/settings/hotkeys/KeycapDisplay.h"

#include <QPainter>
#include <cmath>

#include "velto/core/kit/PaneMetrics.h"
#include "velto/core/kit/VeltoStyle.h"
#include "velto/core/settings/hotkeys/HotkeyCapture.h"
#include "velto/core/settings/hotkeys/HotkeysPaneLayout.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/Text.h"

namespace velto {

namespace {
using L = HotkeysPaneLayout;

double capWidth(const std::string& piece) {
    return kit::textWidth(piece, L::keycapRole) + 2 * L::keycapInsetX;
}

double capHeight() {
    return kit::lineMetrics(L::keycapRole).height + 2 * L::keycapInsetY;
}
}  // namespace

KeycapDisplay::KeycapDisplay(std::string label, double scale, QWidget* parent) : QWidget(parent), scale_(scale) {
    setLabel(std::move(label));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KeycapDisplay::setLabel(std::string label) {
    label_ = std::move(label);
    pieces_ = keycapPieces(label_);
    updateGeometry();
    update();
}

QSize KeycapDisplay::sizeHint() const {
    double width = 0;
    for (const auto& piece : pieces_) width += capWidth(piece);
    if (pieces_.size() > 1) width += L::keycapSpacing * double(pieces_.size() - 1);
    return {int(std::ceil(width * scale_)), int(std::ceil(capHeight() * scale_))};
}

void KeycapDisplay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF natural = QSizeF(sizeHint()) / scale_;
    painter.translate((width() - natural.width() * scale_) / 2, (height() - natural.height() * scale_) / 2);
    painter.scale(scale_, scale_);
    double x = 0;
    const double height = capHeight();
    for (const auto& piece : pieces_) {
        const QRectF cap(x, 0, capWidth(piece), height);
        painter.fillPath(kit::roundedRect(cap, L::keycapRadius), kit::color(VeltoStyle::bg3));
        kit::strokeBorder(painter, cap, L::keycapRadius, PaneMetrics::hairline, kit::color(VeltoStyle::line2));
        kit::drawTextLine(painter, {x + L::keycapInsetX, L::keycapInsetY}, piece, L::keycapRole, kit::color(VeltoStyle::fg0));
        x += cap.width() + L::keycapSpacing;
    }
}

}  // namespace velto
