#pragma once

#include <QObject>
#include <chrono>
#include <memory>

#include "velto/core/OverlayPresenting.h"
#include "velto/core/indicators/ElapsedTime.h"
#include "velto/core/indicators/FloatingPillState.h"
#include "velto/core/indicators/IndicatorContext.h"

namespace velto {

class OverlayPanel;

// A wide dark capsule centred near the bottom of the pointer's screen with
// the blinking dot, a live waveform, the elapsed time in tenths and one line
// of text. Main thread only.
class OverlayFloatingPill : public QObject, public OverlayPresenting {
    Q_OBJECT

public:
    explicit OverlayFloatingPill(const IndicatorContext& context, QObject* parent = nullptr);
    ~OverlayFloatingPill() override;

    void showRecording() override;
    void showTranscribing() override;
    void update(float level) override;
    void updatePartial(const std::string& text) override;
    void hide() override;
    void adoptSessionStart(std::chrono::system_clock::time_point start) override;

    const FloatingPillState& state() const { return *state_; }
    // Nothing before the first show.
    OverlayPanel* panel() const { return panel_.get(); }
    bool isCounting() const { return elapsed_.isCounting(); }

private:
    void present();

    IndicatorContext context_;
    std::unique_ptr<FloatingPillState> state_;
    ElapsedTimeCounter elapsed_;
    std::unique_ptr<OverlayPanel> panel_;
};

}  // namespace velto
