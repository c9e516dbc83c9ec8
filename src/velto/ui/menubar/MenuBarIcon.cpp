#include "velto/ui/menubar/MenuBarIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/Symbols.h"

namespace velto {

namespace {

using L = MenuBarIconLayout;

QRectF toQt(const Rect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

}  // namespace

QImage MenuBarIcon::blank() {
    QImage image(int(std::lround(L::imageSize.width * L::pixelRatio)), int(std::lround(L::imageSize.height * L::pixelRatio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(L::pixelRatio);
    image.fill(Qt::transparent);
    return image;
}

void MenuBarIcon::drawMark(QImage& image, const MenuBarMark& mark, const QColor& color) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The mark's geometry has y up.
    painter.translate(0, L::imageSize.height);
    painter.scale(1, -1);
    const MenuBarMarkShapes shapes = L::shapes(mark, {0, 0, L::imageSize.width, L::imageSize.height});
    QPainterPath path;
    for (const Rect& bar : shapes.bars) path.addPath(kit::capsule(toQt(bar)));
    if (shapes.needleUpper) path.addPath(kit::capsule(toQt(*shapes.needleUpper)));
    if (shapes.needleLower) path.addPath(kit::capsule(toQt(*shapes.needleLower)));
    path.addEllipse(toQt(shapes.dot));
    path.setFillRule(Qt::WindingFill);
    // Tray panels may be light or dark whatever the palette says: the mark's
    // colour stands out from both, and a thin rim of the opposite lightness
    // sharpens its edge on the panel it is closer to.
    const QColor fill = kit::color(L::markColor({color.redF(), color.greenF(), color.blueF(), 1}));
    QPainterPathStroker rim;
    rim.setWidth(L::rimWidth);
    const QColor rimColor = fill.lightnessF() > 0.5 ? QColor(0, 0, 0, L::rimAlpha) : QColor(255, 255, 255, L::rimAlpha);
    painter.fillPath(rim.createStroke(path), rimColor);
    painter.fillPath(path, fill);
}

QImage MenuBarIcon::stillMark(const QColor& color) {
    static QImage picture;
    static QColor pictureColor;
    if (picture.isNull() || color != pictureColor) {
        QImage drawn = blank();
        drawMark(drawn, L::stillMark, color);
        picture = std::move(drawn);
        pictureColor = color;
    }
    return picture;
}

void MenuBarIcon::drawFaded(QImage& image, const QImage& picture, double opacity) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setOpacity(opacity);
    painter.drawImage(QPointF(0, 0), picture);
}

void MenuBarIcon::drawWarning(QImage& image, const QColor& color) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = L::warningSymbolSize;
    const QRectF box((L::imageSize.width - side) / 2, (L::imageSize.height - side) / 2, side, side);
    // The outline: the symbol drawn all around its place, under the symbol.
    constexpr int directions = 16;
    for (int i = 0; i < directions; ++i) {
        const double angle = 2 * M_PI * i / directions;
        const QPointF shift(L::warningOutlineWidth * std::cos(angle), L::warningOutlineWidth * std::sin(angle));
        kit::drawSymbol(painter, L::warningSymbol, box.translated(shift), kit::color(L::warningOutline));
    }
    kit::drawSymbol(painter, L::warningSymbol, box, color);
}

}  // namespace velto
