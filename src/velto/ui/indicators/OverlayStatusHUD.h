#pragma once

#include <QObject>
#include <chrono>
#include <memory>

#include "velto/core/OverlayPresenting.h"
#include "velto/core/indicators/ElapsedTime.h"
#include "velto/core/indicators/HUDState.h"
#include "velto/core/indicators/IndicatorContext.h"

namespace velto {

class OverlayPanel;

// A thin instrument strip at the top centre of the pointer's screen: phase
// lamp and code, engine, language, level bar, elapsed time and the tail of
// the partial text. Main thread only.
class OverlayStatusHUD : public QObject, public OverlayPresenting {
    Q_OBJECT

public:
    explicit OverlayStatusHUD(const IndicatorContext& context, QObject* parent = nullptr);
    ~OverlayStatusHUD() override;

    void showRecording() override;
    void showTranscribing() override;
    void update(float level) override;
    void updatePartial(const std::string& text) override;
    void hide() override;
    void adoptSessionStart(std::chrono::system_clock::time_point start) override;

    const HUDState& state() const { return *state_; }
    // Nothing before the first show.
    OverlayPanel* panel() const { return panel_.get(); }
    bool isCounting() const { return elapsed_.isCounting(); }

private:
    IndicatorContext context_;
    std::unique_ptr<HUDState> state_;
    ElapsedTimeCounter elapsed_;
    std::unique_ptr<OverlayPanel> panel_;
};

}  // namespace velto
