#pragma once

#include <QObject>
#include <memory>

#include "velto/core/OverlayPresenting.h"
#include "velto/core/indicators/IndicatorContext.h"
#include "velto/core/indicators/OrbState.h"

namespace velto {

class OverlayPanel;

// A large orb in the top-right corner of the pointer's screen: a halo that
// swells with the voice around a sphere with level bars, or a spinner while
// transcribing. No text, no elapsed time. Main thread only.
class OverlayOrb : public QObject, public OverlayPresenting {
    Q_OBJECT

public:
    explicit OverlayOrb(const IndicatorContext& context, QObject* parent = nullptr);
    ~OverlayOrb() override;

    void showRecording() override;
    void showTranscribing() override;
    void update(float level) override;
    void updatePartial(const std::string&) override {}
    void hide() override;
    void adoptSessionStart(std::chrono::system_clock::time_point) override {}

    const OrbState& state() const { return *state_; }
    // Nothing before the first show.
    OverlayPanel* panel() const { return panel_.get(); }

private:
    void present();
    void position();

    IndicatorContext context_;
    std::unique_ptr<OrbState> state_;
    std::unique_ptr<OverlayPanel> panel_;
};

}  // namespace velto
