#pragma once

#include <QIconEngine>
#include <QPixmap>

namespace velto {

// One picture as an icon that a tray can paint or ask pixmaps of: the same
// pixels as a QIcon of that pixmap (shrunk to fit, smoothly, never enlarged;
// painted centred in the cell), but every smaller copy is made on request and
// dropped after, where Qt's own icon keeps each in the process-wide pixmap
// cache. The tray item shows a new picture for every frame of the moving
// mark, so those copies would pile up. Every mode shows the picture as it is
// (a tray asks only for the normal one). Main thread only.
class TrayIconEngine : public QIconEngine {
public:
    explicit TrayIconEngine(QPixmap picture) : picture_(std::move(picture)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    bool isNull() override { return picture_.isNull(); }
    QIconEngine* clone() const override { return new TrayIconEngine(picture_); }

private:
    QPixmap picture_;
};

}  // namespace velto
