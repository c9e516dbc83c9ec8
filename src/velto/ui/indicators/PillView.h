#pragma once

#include <QWidget>
#include <string>

#include "velto/core/indicators/PillState.h"
#include "velto/core/kit/Animator.h"
#include "velto/ui/indicators/AnimationLoop.h"
#include "velto/ui/indicators/BarHeights.h"
#include "velto/ui/indicators/IndicatorPainting.h"
#include "velto/ui/kit/SoftShadow.h"

namespace velto {

// The pill's face: status dot, seven level bars and one line of text over a
// dark capsule. Reads only its state. While shown, bars move to new levels
// and the dot breathes while recording; hidden, it takes every value at once
// and runs nothing.
class PillView : public QWidget, public indicators::OutlinedView {
    Q_OBJECT

public:
    PillView(const PillState& state, const Animator& animator, QWidget* parent = nullptr);
    ~PillView() override;

    // As drawn now.
    const std::string& label() const { return label_; }
    double barHeight(std::size_t index) const { return bars_[index]; }
    double pulse() const { return pulse_.value(); }

    QSize sizeHint() const override;
    QPainterPath outline() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    using Bars = BarHeights<PillState::levelCount>;

    void refreshLabel();
    void moveBars();
    void syncPulse();
    bool animates() const;
    Bars::Heights targetHeights() const;

    const PillState& state_;
    Animator animator_;
    std::string label_;
    double labelWidth_ = 0;
    double lineHeight_ = 0;
    Bars bars_;
    AnimationLoop pulse_;
    kit::SoftShadow shadow_;
    kit::SoftShadow glow_;
};

}  // namespace velto
