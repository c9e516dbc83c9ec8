#pragma once

#include <QObject>
#include <chrono>
#include <memory>

#include "velto/core/OverlayPresenting.h"
#include "velto/core/ScreenGeometry.h"
#include "velto/core/indicators/ElapsedTime.h"
#include "velto/core/indicators/IndicatorContext.h"
#include "velto/core/indicators/PillState.h"

namespace velto {

class OverlayPanel;

// The default look: a small dark capsule beside the pointer with a status
// dot, level bars and the elapsed time, the newest partial text or
// "Transcribing…". Main thread only.
class OverlayPill : public QObject, public OverlayPresenting {
    Q_OBJECT

public:
    explicit OverlayPill(const IndicatorContext& context, QObject* parent = nullptr);
    ~OverlayPill() override;

    void showRecording() override;
    void showTranscribing() override;
    void update(float level) override;
    void updatePartial(const std::string& text) override;
    void hide() override;
    void adoptSessionStart(std::chrono::system_clock::time_point start) override;

    const PillState& state() const { return *state_; }
    // Nothing before the first show.
    OverlayPanel* panel() const { return panel_.get(); }
    bool isCounting() const { return elapsed_.isCounting(); }

private:
    void present();
    void place(Point origin);

    IndicatorContext context_;
    std::unique_ptr<PillState> state_;
    ElapsedTimeCounter elapsed_;
    Point anchor_;  // the pointer at the last show
    std::unique_ptr<OverlayPanel> panel_;
};

}  // namespace velto
