#pragma once

#include <QWidget>

#include "velto/core/OverlayVariant.h"
#include "velto/ui/kit/SoftShadow.h"

namespace velto {

// The preview well of an indicator tile: a dark rounded box as wide as the
// tile with the look's fixed miniature centred in it. Nothing moves.
class IndicatorPreview : public QWidget {
    Q_OBJECT

public:
    explicit IndicatorPreview(OverlayVariant variant, QWidget* parent = nullptr);

    OverlayVariant variant() const { return variant_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintPillPreview(QPainter& painter, QPointF centre) const;
    void paintOrbPreview(QPainter& painter, QPointF centre);
    void paintBarPreview(QPainter& painter, QPointF centre) const;
    void paintMenuSwapPreview(QPainter& painter, QPointF centre) const;
    void paintHUDPreview(QPainter& painter, QPointF centre) const;
    void paintGhostPreview(QPainter& painter, QPointF centre) const;
    void paintFloatingPillPreview(QPainter& painter, QPointF centre) const;
    void paintSonicOrbPreview(QPainter& painter, QPointF centre) const;
    void paintCornerHUDPreview(QPainter& painter, QPointF centre) const;

    OverlayVariant variant_;
    kit::SoftShadow orbHalo_;  // the orb's blurred ring
};

}  // namespace velto
