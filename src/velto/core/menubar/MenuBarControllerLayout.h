#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "velto/core/EnginePreference.h"
#include "velto/core/MenuBarViewState.h"
#include "velto/core/kit/AlertPresenting.h"
#include "velto/core/kit/Rgba.h"

namespace velto {

// What the status button shows as its picture.
enum class MenuBarImage {
    brandIcon,     // the still mark (pulsing while preparing)
    animated,      // the mark moving with the phase, a new drawing every frame
    warningSymbol  // the yellow warning symbol, not a template
};

// The button's look as the last phase change left it.
struct MenuBarButtonLook {
    MenuBarImage image = MenuBarImage::brandIcon;
    std::optional<Rgba> tint;
    std::string toolTip;
    bool operator==(const MenuBarButtonLook&) const = default;
};

// How the tray reported a click on the item.
enum class StatusItemClick { primary, context };

// What a click on the item does.
enum class MenuBarClickAction { togglePopover, showFallbackMenu };

// One entry of the fallback menu: its title and the shortcut it shows (the
// Command key of the original binding is Control here).
struct MenuBarMenuItem {
    const char* title;
    const char* shortcut;
};

// The menu-bar controller's texts and rules: the button's look per phase,
// the click routing, the fallback menu and the engine switch.
struct MenuBarControllerLayout {
    // The look that updateButton gives a phase; recording and transcribing
    // start on the brand icon, which the moving drawing replaces at once.
    static MenuBarButtonLook look(const MenuBarViewState::Phase& phase);

    // A context click, or a primary one with Control held, opens the menu.
    static MenuBarClickAction route(StatusItemClick click, bool controlHeld);

    static constexpr MenuBarMenuItem restartItem{"Restart Ravik", "Ctrl+R"};
    static constexpr MenuBarMenuItem quitItem{"Quit Ravik", "Ctrl+Q"};

    // The engine after `current` in the menu bar's cycle, wrapping around.
    static EnginePreference nextEngine(EnginePreference current);
    // The long label shown in the popover and the restart question.
    static std::string_view longLabel(EnginePreference engine);
    // Asks whether to restart now; the first button restarts.
    static Alert restartAlert(EnginePreference engine);
};

}  // namespace velto
