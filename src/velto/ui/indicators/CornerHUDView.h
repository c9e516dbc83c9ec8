#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "velto/core/indicators/CornerHUDLayout.h"
#include "velto/core/indicators/CornerHUDState.h"
#include "velto/core/kit/Animator.h"
#include "velto/ui/indicators/IndicatorPainting.h"
#include "velto/ui/indicators/StatusDot.h"
#include "velto/ui/kit/SoftShadow.h"

namespace velto {

// The corner HUD's face: a dark card with a caption, the blinking dot and
// the elapsed time, and one line of preview. A change of phase slides it
// into place or up out of sight while shown (also when shown again after a
// hide); hidden, it runs nothing. Reads only its state.
class CornerHUDView : public QWidget, public indicators::OutlinedView {
    Q_OBJECT

public:
    CornerHUDView(const CornerHUDState& state, const Animator& animator, QWidget* parent = nullptr);
    ~CornerHUDView() override;

    // As drawn now.
    const std::string& timerText() const { return timerText_; }
    const std::string& preview() const { return preview_.text; }
    // 1 in place at full opacity, 0 risen and transparent.
    double appearance() const { return appearance_; }
    double blink() const { return dot_.blink(); }
    CornerHUDLayout::Geometry geometry() const;

    QSize sizeHint() const override;
    QPainterPath outline() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refreshTexts();
    void moveToPhase();

    const CornerHUDState& state_;
    Animator animator_;
    CornerHUDLayout::LineHeights lines_;
    double titleWidth_ = 0;
    std::string timerText_;
    double timerWidth_ = 0;
    indicators::HeadCutLine preview_;
    double appearance_;
    std::unique_ptr<Animation> appearanceMotion_;
    StatusDot dot_;
    kit::SoftShadow shadow_;
};

}  // namespace velto
