#pragma once

#include <QObject>
#include <memory>

#include "velto/core/OverlayPresenting.h"
#include "velto/core/ScreenGeometry.h"
#include "velto/core/indicators/GhostState.h"
#include "velto/core/indicators/IndicatorContext.h"

namespace platform::desktop {
class ScheduledTimer;
}

namespace velto {

class OverlayPanel;

// A quiet tag hanging just below the text caret, with the newest words in
// italics; it follows the caret while recording and falls back to the
// pointer, with a dimmer dot, when no caret is found. No level, no elapsed
// time. Main thread only.
class OverlayInlineGhost : public QObject, public OverlayPresenting {
    Q_OBJECT

public:
    explicit OverlayInlineGhost(const IndicatorContext& context, QObject* parent = nullptr);
    ~OverlayInlineGhost() override;

    void showRecording() override;
    void showTranscribing() override;
    void update(float) override {}
    void updatePartial(const std::string& text) override;
    void hide() override;
    void adoptSessionStart(std::chrono::system_clock::time_point) override {}

    const GhostState& state() const { return *state_; }
    // Nothing before the first show.
    OverlayPanel* panel() const { return panel_.get(); }
    bool isFollowing() const { return anchorTimer_ != nullptr; }

private:
    void present();
    void startAnchorTimer();
    // Under the caret, else the pointer, inside that screen.
    void reposition();
    void place();

    IndicatorContext context_;
    std::unique_ptr<GhostState> state_;
    std::unique_ptr<platform::desktop::ScheduledTimer> anchorTimer_;
    Point anchor_;  // of the last placing
    std::unique_ptr<OverlayPanel> panel_;
};

}  // namespace velto
