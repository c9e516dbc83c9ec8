#pragma once

#include <functional>

#include "velto/core/OverlayVariant.h"
#include "velto/core/kit/Animator.h"
#include "velto/core/settings/SettingsServices.h"

namespace velto {

class ActionRegistry;
class EngineState;
class FormattingRules;
class PermissionState;
class SpokenShortcuts;
class TranscriptStore;
class Vocabulary;
struct Hotkey;
enum class ActionKind;

// What every settings pane is built with (`FooPane(const SettingsPaneContext&,
// QWidget* parent)`), one per window: the shared objects, the services, an
// animator and the window's callbacks. It outlives every pane of its window,
// so a pane may keep references into it; work that outlives the pane (a
// download, a benchmark run) copies what it needs instead. The callbacks may
// be copied and called at any time: each reads the window controller's
// current callback when it fires and does nothing once the controller is
// gone. Main thread only.
struct SettingsPaneContext {
    // The application's own objects, shared with the dictation pipeline; every
    // change goes to them at once and they notify every observer.
    TranscriptStore& transcripts;
    ActionRegistry& actions;
    Vocabulary& vocabulary;
    FormattingRules& formatting;
    SpokenShortcuts& shortcuts;
    PermissionState& permissions;  // polled while the window is open
    EngineState& engineState;

    const SettingsServices& services;  // defaults, alerts, timers, clocks, ...
    Animator animator;                 // on the services' timers and monotonic clock

    std::function<void(const Hotkey&)> onHotkeyChange = [](const Hotkey&) {};                                // a new push-to-talk binding
    std::function<void(ActionKind, const Hotkey&)> onActionHotkeyChange = [](ActionKind, const Hotkey&) {};  // a new action binding
    std::function<void(bool)> onHotkeyCapture = [](bool) {};  // a capture sheet shows (true) or has gone (false)
    std::function<void(OverlayVariant)> onOverlayVariantChange = [](OverlayVariant) {};                      // another recording indicator
    std::function<void()> onOpenOnboarding = [] {};
    // Shows the engines pane in place of the calling one (which goes away
    // once its event has been handled).
    std::function<void()> onJumpToEngines = [] {};
};

}  // namespace velto
