#pragma once

#include <QWidget>
#include <memory>

#include "velto/core/WallClock.h"
#include "velto/core/indicators/SonicOrbState.h"
#include "velto/core/kit/Animator.h"
#include "velto/ui/indicators/AnimationLoop.h"
#include "velto/ui/indicators/IndicatorPainting.h"
#include "velto/ui/kit/SoftShadow.h"

namespace velto {

// The sonic orb's face: a dark disc with two rings that ripple around its
// centre and swell with the pulse. While shown a frame timeline redraws it
// (the rings' time comes from the clock); a change of phase scales and fades
// it, also when it comes with the show. Hidden, nothing runs.
class SonicOrbView : public QWidget, public indicators::OutlinedView {
    Q_OBJECT

public:
    SonicOrbView(const SonicOrbState& state, const Animator& animator, WallClock clock, QWidget* parent = nullptr);
    ~SonicOrbView() override;

    // As drawn now.
    double scale() const { return scale_; }
    double opacity() const { return opacity_; }
    // The rings' time, seconds since the reference date, read at the last frame.
    double timelineSeconds() const { return seconds_; }
    bool isRunningTimeline() const { return timeline_.isRunning(); }

    QSize sizeHint() const override;
    QPainterPath outline() const override;

    // Reads the clock and redraws, as every frame of the timeline does.
    void advanceFrame();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void moveToPhase();

    const SonicOrbState& state_;
    Animator animator_;
    WallClock clock_;
    double scale_;
    double opacity_;
    std::unique_ptr<Animation> phaseMotion_;
    double seconds_ = 0;
    AnimationLoop timeline_;
    kit::SoftShadow shadow_;
};

}  // namespace velto
