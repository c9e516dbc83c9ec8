#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "velto/core/OverlayVariant.h"
#include "velto/core/WallClock.h"
#include "velto/core/kit/Animator.h"
#include "velto/core/settings/ApplicationVersion.h"

namespace platform::desktop {
class ApplicationInstance;
class LoginItemService;
class Pasteboard;
class TimerScheduler;
class UserDefaults;
class Workspace;
}  // namespace platform::desktop

namespace velto {

class ActionExecutor;
class BenchmarkRecorder;
// A recorder of the default microphone per benchmark sample.
std::function<std::unique_ptr<BenchmarkRecorder>()> microphoneBenchmarkRecorders();

class AlertPresenting;
class MenuBarControlling;
class OverlayPresenting;
class AppActivation;
class EngineDownloads;
class ScreenProviding;
class SystemSounds;

// What the settings window and its panes stand on besides the seven shared
// objects. The application fills it once and every service outlives the
// window controller. A pane that needs a service not listed adds it here
// (and the application supplies it); panes reach it through their context.
struct SettingsServices {
    platform::desktop::UserDefaults& defaults;
    AlertPresenting& alerts;
    platform::desktop::TimerScheduler& timers;  // every delay, tick and frame
    const ScreenProviding& screens;
    AppActivation& activation;
    SystemSounds& sounds;
    platform::desktop::Pasteboard& pasteboard;
    platform::desktop::Workspace& workspace;
    platform::desktop::LoginItemService& loginItems;
    platform::desktop::ApplicationInstance& application;  // relaunched by a reset of the preferences
    EngineDownloads& engineDownloads;                     // model downloads, which outlive the window
    ActionExecutor& actionExecutor;                       // a voice action under test
    MonotonicClock monotonicClock = steadyClock();        // gaps, animations and the benchmark's timings
    // The benchmark pane's own recorder, a new one per voice sample.
    std::function<std::unique_ptr<BenchmarkRecorder>()> benchmarkRecorder = microphoneBenchmarkRecorders();
    // The application's looks of the recording indicator, for the developer
    // pane's test bench; without them the pane builds its own on these
    // services (with no caret to follow).
    std::function<std::unique_ptr<OverlayPresenting>(OverlayVariant, std::shared_ptr<MenuBarControlling>)> overlayPresenters = nullptr;
    WallClock wallClock = systemWallClock();  // dates shown
    // The version the sidebar and the general pane show, and the build;
    // nothing shows the fallbacks.
    std::optional<std::string> shortVersion = applicationShortVersion();
    std::optional<std::string> buildNumber = applicationBuildNumber();
};

}  // namespace velto
