#pragma once

#include <QObject>
#include <chrono>
#include <memory>

#include "velto/core/OverlayPresenting.h"
#include "velto/core/indicators/CornerHUDState.h"
#include "velto/core/indicators/ElapsedTime.h"
#include "velto/core/indicators/IndicatorContext.h"

namespace velto {

class OverlayPanel;

// A small dark card pinned to the top-right corner of the pointer's screen
// with a caption, the elapsed time in tenths and one line of preview. It
// ignores levels. Main thread only.
class OverlayCornerHUD : public QObject, public OverlayPresenting {
    Q_OBJECT

public:
    explicit OverlayCornerHUD(const IndicatorContext& context, QObject* parent = nullptr);
    ~OverlayCornerHUD() override;

    void showRecording() override;
    void showTranscribing() override;
    void update(float) override {}
    void updatePartial(const std::string& text) override;
    void hide() override;
    void adoptSessionStart(std::chrono::system_clock::time_point start) override;

    const CornerHUDState& state() const { return *state_; }
    // Nothing before the first show.
    OverlayPanel* panel() const { return panel_.get(); }
    bool isCounting() const { return elapsed_.isCounting(); }

private:
    void present();
    // Into the corner of the pointer's screen, at the card's size now.
    void position();

    IndicatorContext context_;
    std::unique_ptr<CornerHUDState> state_;
    ElapsedTimeCounter elapsed_;
    std::unique_ptr<OverlayPanel> panel_;
};

}  // namespace velto
