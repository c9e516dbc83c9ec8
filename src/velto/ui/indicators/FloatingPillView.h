#pragma once

#include <QWidget>
#include <string>

#include "velto/core/WallClock.h"
#include "velto/core/indicators/FloatingPillLayout.h"
#include "velto/core/indicators/FloatingPillState.h"
#include "velto/core/kit/Animator.h"
#include "velto/ui/indicators/AnimationLoop.h"
#include "velto/ui/indicators/IndicatorPainting.h"
#include "velto/ui/indicators/StatusDot.h"
#include "velto/ui/kit/SoftShadow.h"

namespace velto {

// The floating pill's face: a wide dark capsule with the blinking dot, a
// waveform of three sine traces, the elapsed time and one line of text.
// While shown a frame timeline redraws the waveform in every phase (its time
// comes from the clock); hidden, nothing runs. Reads only its state.
//
// Up to 60 times a second, so a change repaints only its part: a frame or a
// level the waveform's area, a blink the dot's, a tick the time's line, a
// partial of the same width the text's line; a change of size or phase the
// whole view.
class FloatingPillView : public QWidget, public indicators::OutlinedView {
    Q_OBJECT

public:
    FloatingPillView(const FloatingPillState& state, const Animator& animator, WallClock clock, QWidget* parent = nullptr);
    ~FloatingPillView() override;

    // As drawn now.
    const std::string& timerText() const { return timerText_; }
    const std::string& text() const { return text_.text; }
    double blink() const { return dot_.blink(); }
    // The waveform's time, seconds since the reference date, read at the last frame.
    double timelineSeconds() const { return seconds_; }
    bool isRunningTimeline() const { return timeline_.isRunning(); }
    FloatingPillLayout::Geometry geometry() const;

    QSize sizeHint() const override;
    QPainterPath outline() const override;

    // Reads the clock and redraws, as every frame of the timeline does.
    void advanceFrame();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refreshTexts();
    void paintWaveform(QPainter& painter, const FloatingPillLayout::Geometry& g) const;

    const FloatingPillState& state_;
    Animator animator_;
    WallClock clock_;
    double timerLineHeight_;
    double textLineHeight_;
    std::string timerText_;
    double timerWidth_ = 0;
    indicators::HeadCutLine text_;
    double seconds_;
    AnimationLoop timeline_;
    StatusDot dot_;
    kit::SoftShadow shadow_;
};

}  // namespace velto
