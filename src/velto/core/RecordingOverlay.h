#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "velto/core/OverlayPresenting.h"
#include "velto/core/OverlayVariant.h"
#include "velto/core/WallClock.h"

namespace platform::desktop {
class UserDefaults;
}

namespace velto {

class MenuBarControlling;

// The recording indicator: keeps the session's phase, start and latest
// partial text, and hands every step to the presenter of the chosen look, so
// that a look chosen mid-session takes over where the old one stood. Main
// thread only.
class RecordingOverlay {
public:
    enum class Phase { hidden, recording, transcribing };

    // Makes the presenter of a look; the menu-bar controller may be absent.
    using PresenterFactory = std::function<std::unique_ptr<OverlayPresenting>(OverlayVariant, std::shared_ptr<MenuBarControlling>)>;

    // The defaults must outlive the overlay.
    RecordingOverlay(platform::desktop::UserDefaults& defaults, PresenterFactory factory, std::weak_ptr<MenuBarControlling> menuBar,
                     OverlayVariant variant, WallClock clock = systemWallClock());
    ~RecordingOverlay();

    // A new presenter of the look; the menu-bar look needs the menu bar and is
    // the pill without one.
    static std::unique_ptr<OverlayPresenting> make(const PresenterFactory& factory, OverlayVariant variant,
                                                   std::shared_ptr<MenuBarControlling> menuBar);

    OverlayVariant currentVariant() const { return currentVariant_; }
    OverlayPresenting& impl() { return *impl_; }
    Phase phase() const { return phase_; }
    const std::optional<std::chrono::system_clock::time_point>& sessionStart() const { return sessionStart_; }
    const std::string& lastPartial() const { return lastPartial_; }

    // Stores the look and switches to it, replaying a running session.
    void setVariant(OverlayVariant variant);

    void showRecording();
    void hide();
    void showTranscribing();
    void update(float level);
    void updatePartial(const std::string& text);

private:
    platform::desktop::UserDefaults& defaults_;
    PresenterFactory factory_;
    std::weak_ptr<MenuBarControlling> menuBar_;
    WallClock clock_;
    OverlayVariant currentVariant_;
    std::unique_ptr<OverlayPresenting> impl_;
    Phase phase_ = Phase::hidden;
    std::optional<std::chrono::system_clock::time_point> sessionStart_;
    std::string lastPartial_;
};

}  // namespace velto
