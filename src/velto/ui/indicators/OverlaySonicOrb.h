#pragma once

#include <QObject>
#include <memory>

#include "velto/core/OverlayPresenting.h"
#include "velto/core/indicators/IndicatorContext.h"
#include "velto/core/indicators/SonicOrbState.h"

namespace velto {

class OverlayPanel;

// The smallest look: a dark disc in the bottom-right corner of the pointer's
// screen with two rings rippling with the smoothed voice level; transcribing
// shrinks it a little. No text, no elapsed time. Main thread only.
class OverlaySonicOrb : public QObject, public OverlayPresenting {
    Q_OBJECT

public:
    explicit OverlaySonicOrb(const IndicatorContext& context, QObject* parent = nullptr);
    ~OverlaySonicOrb() override;

    void showRecording() override;
    void showTranscribing() override;
    void update(float level) override;
    void updatePartial(const std::string&) override {}
    void hide() override;
    void adoptSessionStart(std::chrono::system_clock::time_point) override {}

    const SonicOrbState& state() const { return *state_; }
    // Nothing before the first show.
    OverlayPanel* panel() const { return panel_.get(); }

private:
    void present();

    IndicatorContext context_;
    std::unique_ptr<SonicOrbState> state_;
    std::unique_ptr<OverlayPanel> panel_;
};

}  // namespace velto
