#pragma once

#include <QImage>
#include <QMenu>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include "velto/core/EnginePreference.h"
#include "velto/core/MenuBarControlling.h"
#include "velto/core/menubar/MenuBarControllerLayout.h"
#include "velto/core/menubar/MenuBarServices.h"
#include "velto/core/menubar/MenuBarStateAnimation.h"

namespace platform::desktop {
class ScheduledTimer;
}

namespace velto {

class MenuBarPopover;
class PermissionState;
class StatusItem;
class TranscriptStore;

// The application's item in the system tray: its picture, tint and tooltip
// per dictation phase (through updateButton only), the moving mark while
// recording or transcribing and the pulse while preparing, the popover on a
// primary click and the restart/quit menu on a context or Control click, and
// the engine switch of the popover. Created once, with make_shared, and kept
// for the whole run.
//
// Without a status item (the desktop has no tray) nothing is shown, phase
// changes and clicks do nothing and levels are still stored. Main thread only.
class MenuBarController : public QObject, public MenuBarControlling {
    Q_OBJECT

public:
    // The shared objects and the services must outlive the controller.
    MenuBarController(TranscriptStore& transcripts, MenuBarViewState& state, PermissionState& permissions, MenuBarServices services,
                      std::unique_ptr<StatusItem> statusItem);
    ~MenuBarController() override;

    MenuBarViewState& state() override { return state_; }
    void updateButton(const MenuBarViewState::Phase& phase) override;
    // Stores the level that the moving mark draws; nothing else changes.
    void setRecordingTintLevel(float level) override { currentAudioLevel_ = level; }

    // Set by the application; read when the popover's row is clicked.
    std::function<void()> openOnboarding = [] {};
    std::function<void()> openSettings = [] {};

    // Routes a click on the item.
    void buttonClicked(StatusItemClick click, bool controlHeld);

    StatusItem* statusItem() const { return statusItem_.get(); }
    MenuBarPopover& popover() const { return *popover_; }
    QMenu& fallbackMenu() { return fallbackMenu_; }
    // What the last updateButton left and the animation state.
    const MenuBarButtonLook& buttonLook() const { return look_; }
    float currentAudioLevel() const { return currentAudioLevel_; }
    double animationPhase() const { return animationPhase_; }
    bool isAnimating() const { return animationTimer_ != nullptr; }
    const std::optional<MenuBarStateAnimation>& stateAnimation() const { return stateAnimation_; }
    // The picture the item was last given.
    const QImage& shownImage() const { return shownImage_; }

private:
    void configurePopover();
    void installFallbackMenu();
    void togglePopover();
    void closePopover();
    void cycleEngine();
    void promptRestart(EnginePreference engine);
    void relaunch();

    void applyStateAnimation(const MenuBarViewState::Phase& phase);
    void startAnimationTimer();
    void scheduleAnimationFrame();
    void stopAnimationTimer();
    void addPulse(double minOpacity, std::chrono::milliseconds period);
    void schedulePulseFrame();
    // Draws the picture the look names, as things are now, and hands it to
    // the item when it differs from the one shown.
    void redrawImage();
    void showImage(const QImage& image);

    TranscriptStore& transcripts_;
    MenuBarViewState& state_;
    PermissionState& permissions_;
    MenuBarServices services_;
    std::unique_ptr<StatusItem> statusItem_;
    std::unique_ptr<MenuBarPopover> popover_;
    QMenu fallbackMenu_;

    MenuBarButtonLook look_;
    std::unique_ptr<platform::desktop::ScheduledTimer> animationTimer_;
    double animationPhase_ = 0;
    float currentAudioLevel_ = 0;
    std::optional<MenuBarStateAnimation> stateAnimation_;
    std::unique_ptr<platform::desktop::ScheduledTimer> pulseTimer_;
    QImage frame_;
    QImage shownImage_;
};

}  // namespace velto
