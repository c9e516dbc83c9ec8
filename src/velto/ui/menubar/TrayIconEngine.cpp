#include "velto/ui/menubar/TrayIconEngine.h"

#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>

namespace velto {

void TrayIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) {
    // The cell's pixels, as the tray's window has them.
    const QPaintDevice* device = painter->device();
    const qreal ratio = device ? device->devicePixelRatio() : qApp->devicePixelRatio();
    painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
}

QSize TrayIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State) {
    const QSize own = picture_.size();
    if (own.isEmpty() || (own.width() <= size.width() && own.height() <= size.height())) return own;
    return own.scaled(size, Qt::KeepAspectRatio);
}

QPixmap TrayIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    const QSize fitted = actualSize(size, mode, state);
    if (fitted == picture_.size()) return picture_;
    return picture_.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QList<QSize> TrayIconEngine::availableSizes(QIcon::Mode, QIcon::State) {
    if (picture_.isNull()) return {};
    return {picture_.size()};
}

}  // namespace velto
