#include "velto/ui/kit/QtScreens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace velto {

namespace {

QRectF primaryGeometry() {
    QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? QRectF(primary->geometry()) : QRectF();
}

Screen describe(const QScreen* screen) {
    return {QtScreens::fromWindowSystem(QRectF(screen->geometry())), QtScreens::fromWindowSystem(QRectF(screen->availableGeometry()))};
}

}  // namespace

Rect QtScreens::fromWindowSystem(const QRectF& rect) {
    const QRectF primary = primaryGeometry();
    return {rect.x() - primary.x(), primary.y() + primary.height() - (rect.y() + rect.height()), rect.width(), rect.height()};
}

Point QtScreens::fromWindowSystem(QPointF point) {
    const QRectF primary = primaryGeometry();
    return {point.x() - primary.x(), primary.y() + primary.height() - point.y()};
}

Rect QtScreens::windowSystemRect(const Rect& rect) const {
    const QRectF primary = primaryGeometry();
    return {rect.x + primary.x(), primary.y() + primary.height() - (rect.y + rect.height), rect.width, rect.height};
}

std::vector<Screen> QtScreens::screens() const {
    std::vector<Screen> result;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary) result.push_back(describe(primary));
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != primary) result.push_back(describe(screen));
    return result;
}

std::optional<Screen> QtScreens::mainScreen() const {
    if (QWindow* focused = QGuiApplication::focusWindow(); focused && focused->screen()) return describe(focused->screen());
    if (QScreen* under = QGuiApplication::screenAt(QCursor::pos())) return describe(under);
    if (QScreen* primary = QGuiApplication::primaryScreen()) return describe(primary);
    return std::nullopt;
}

Point QtScreens::pointerLocation() const {
    return fromWindowSystem(QPointF(QCursor::pos()));
}

}  // namespace velto
