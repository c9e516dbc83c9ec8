#pragma once

#include <QWidget>
#include <memory>

#include "velto/core/indicators/OrbState.h"
#include "velto/core/kit/Animator.h"
#include "velto/ui/indicators/AnimationLoop.h"
#include "velto/ui/indicators/BarHeights.h"
#include "velto/ui/indicators/IndicatorPainting.h"
#include "velto/ui/kit/SoftShadow.h"

namespace velto {

// The orb's face: a glowing halo that swells with the level around a
// gradient sphere holding five level bars while recording and a spinner
// while transcribing. Reads only its state; animates only while shown.
class OrbView : public QWidget, public indicators::OutlinedView {
    Q_OBJECT

public:
    OrbView(const OrbState& state, const Animator& animator, QWidget* parent = nullptr);
    ~OrbView() override;

    // As drawn now.
    double haloLevel() const { return haloLevel_; }
    double barHeight(std::size_t index) const { return bars_[index]; }
    bool isSpinning() const { return spinner_.isRunning(); }

    QSize sizeHint() const override;
    QPainterPath outline() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    using Bars = BarHeights<OrbState::levelCount>;

    bool animates() const;
    Bars::Heights targetHeights() const;
    void moveHalo();
    void moveBars();
    void syncSpinner();
    void settle();
    void paintSpinner(QPainter& painter) const;

    const OrbState& state_;
    Animator animator_;
    double haloLevel_ = 0;
    std::unique_ptr<Animation> haloMotion_;
    Bars bars_;
    AnimationLoop spinner_;
    kit::SoftShadow halo_;
    kit::SoftShadow sphereShadow_;
};

}  // namespace velto
