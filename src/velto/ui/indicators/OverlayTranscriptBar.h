#pragma once

#include <QObject>
#include <memory>

#include "velto/core/OverlayPresenting.h"
#include "velto/core/indicators/IndicatorContext.h"
#include "velto/core/indicators/TranscriptBarState.h"

namespace velto {

class OverlayPanel;

// A wide caption bar near the bottom of the pointer's screen: a dot that
// swells with the level, a caption, and the newest words in large type. No
// elapsed time and no timer. Main thread only.
class OverlayTranscriptBar : public QObject, public OverlayPresenting {
    Q_OBJECT

public:
    explicit OverlayTranscriptBar(const IndicatorContext& context, QObject* parent = nullptr);
    ~OverlayTranscriptBar() override;

    void showRecording() override;
    void showTranscribing() override;
    void update(float level) override;
    void updatePartial(const std::string& text) override;
    void hide() override;
    void adoptSessionStart(std::chrono::system_clock::time_point) override {}

    const TranscriptBarState& state() const { return *state_; }
    // Nothing before the first show.
    OverlayPanel* panel() const { return panel_.get(); }

private:
    IndicatorContext context_;
    std::unique_ptr<TranscriptBarState> state_;
    std::unique_ptr<OverlayPanel> panel_;
};

}  // namespace velto
