#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "velto/core/EnginePreference.h"
#include "velto/core/EngineServices.h"
#include "velto/core/RecordingOverlay.h"
#include "velto/core/WallClock.h"
#include "velto/core/kit/Animator.h"
#include "velto/core/settings/engines/EngineDownloads.h"

namespace platform::desktop {
class Accessibility;
class AppleScriptRunner;
class ApplicationInstance;
class AudioInput;
class EventTapFactory;
class KeyPoster;
class LoginItemService;
class Pasteboard;
class PermissionProbes;
class TimerScheduler;
class UrlOpener;
class UserDefaults;
class UserNotificationCenter;
class Workspace;
}  // namespace platform::desktop

namespace velto {

class ASREngine;
class AlertPresenting;
class AppActivation;
class ScreenProviding;
class StatusItem;
class SystemSounds;

// The desktop services the application delegate builds everything on. The
// program passes the real ones; tests pass fakes. Every reference outlives
// the delegate.
struct AppServices {
    platform::desktop::UserDefaults& defaults;
    platform::desktop::TimerScheduler& timers;  // every delay, tick and frame
    platform::desktop::EventTapFactory& taps;
    platform::desktop::AudioInput& microphone;
    platform::desktop::KeyPoster& keys;
    platform::desktop::Pasteboard& pasteboard;
    platform::desktop::Accessibility& accessibility;
    platform::desktop::Workspace& workspace;
    platform::desktop::PermissionProbes& probes;
    platform::desktop::LoginItemService& loginItems;
    platform::desktop::ApplicationInstance& application;
    AlertPresenting& alerts;
    const ScreenProviding& screens;
    AppActivation& activation;
    SystemSounds& sounds;
    std::shared_ptr<platform::desktop::UserNotificationCenter> notifications;
    std::shared_ptr<platform::desktop::AppleScriptRunner> scripts;
    std::shared_ptr<platform::desktop::UrlOpener> urls;
    EngineServices engineServices;
    // The tray item, or none on a desktop without a tray.
    std::function<std::unique_ptr<StatusItem>()> makeStatusItem;
    // What "show in file manager" reveals.
    std::filesystem::path applicationFile;
    // Makes the engine of a preference; velto::makeEngine over engineServices when empty.
    std::function<std::shared_ptr<ASREngine>(EnginePreference)> makeEngine = {};
    EngineDownloads::Fetch fetchModel = EngineDownloads::fetchModel;
    // The looks of the recording indicator; the real ones when empty.
    RecordingOverlay::PresenterFactory overlayPresenters = {};
    // Reads a variable of the process environment.
    std::function<std::optional<std::string>(const char*)> environment = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    MonotonicClock monotonicClock = steadyClock();
    WallClock wallClock = systemWallClock();
    // Whether translucent windows show as such.
    std::function<bool()> compositing = [] { return true; };
};

}  // namespace velto
