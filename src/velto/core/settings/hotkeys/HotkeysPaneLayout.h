#pragma once

#include <string>

#include "velto/core/kit/PaneMetrics.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"
#include "velto/core/kit/VeltoStyle.h"

namespace velto {

enum class ActionKind;

// The hotkeys pane's and the capture sheet's look: texts, sizes, colours.
struct HotkeysPaneLayout {
    static constexpr const char* eyebrow = "Global shortcuts";
    static constexpr const char* title = "Hotkeys";
    static constexpr const char* subtitle =
        "Four global bindings. Push-to-talk holds to record; toggle taps to start/stop; cancel discards a live recording; re-paste "
        "re-injects the most recent transcript. All captured system-wide via XInput2 - work in every app.";
    static constexpr double contentInset = PaneMetrics::gutter, sectionSpacing = PaneMetrics::sectionSpacing, sectionInnerSpacing = 10;
    static constexpr const char* dictationSection = "Dictation";
    static constexpr const char* actionsSection = "Actions";
    static constexpr double cardPadding = 16, cardSpacing = 14, badgeSize = 40, badgeRadius = 9, badgeSymbolSize = 16;
    static constexpr const char* badgeSymbol = "keycap";
    static constexpr const char* pttTitle = "Push-to-talk";
    static constexpr TextRole pttTitleRole{.size = 13, .weight = FontWeight::semibold};
    static constexpr TextRole pttHintRole{.size = 12};
    static constexpr double pttTextSpacing = 3;
    static constexpr const char* modifierHint =
        "Hold the modifier key to record. Live partials stream into the overlay when a streaming engine is active.";
    static constexpr const char* comboHint =
        "Hold the key combo to record. Live partials stream into the overlay when a streaming engine is active.";
    static constexpr const char* choosePreset = "Choose preset";
    static constexpr int presetColumns = 3;  // the custom tile starts the row after the presets
    static constexpr double gridSpacing = 8, tileInsetX = 12, tileInsetY = 11, tileRadius = 8, tileSpacing = 10;
    static constexpr const char* checkSymbol = "checkmark.circle.fill";
    static constexpr double checkSize = 12;
    static constexpr Rgba selectedTileFill = VeltoStyle::sonicAccent.opacity(0.12);
    static constexpr Rgba selectedTileBorder = VeltoStyle::sonicAccent.opacity(0.35);
    static constexpr const char* customTitle = "Custom…";
    static constexpr const char* customSymbol = "keyboard";
    static constexpr TextRole customRole{.size = 12.5, .weight = FontWeight::medium};
    static constexpr double customSymbolSize = 13, customSpacing = 8;

    // ActionRow
    struct ActionRowTexts {
        const char* title;
        const char* subtitle;
    };
    static ActionRowTexts actionRowTexts(ActionKind kind);
    static constexpr double actionsRadius = 10, rowInsetX = 14, rowInsetY = 12, rowSpacing = 16, rowTitleSpacing = 2;
    static constexpr Rgba actionsFill = VeltoStyle::bg2.opacity(0.4);
    static constexpr TextRole rowTitleRole{.size = 13, .weight = FontWeight::medium};
    static constexpr TextRole rowSubtitleRole{.size = 11.5};
    static constexpr const char* changeTitle = "Change";
    static constexpr TextRole changeRole{.size = 11.5, .weight = FontWeight::medium};
    static constexpr double changeInsetX = 8, changeInsetY = 4, changeRadius = 5, buttonsSpacing = 6;
    static constexpr Rgba changeFill = VeltoStyle::sonicAccent.opacity(0.1);
    static constexpr Rgba changeHoverFill = VeltoStyle::sonicAccent.opacity(0.18);
    static constexpr const char* resetSymbol = "arrow.uturn.backward.circle";
    static constexpr double resetSize = 13;
    static std::string resetToolTip(const std::string& defaultLabel);

    // KeycapDisplay
    static constexpr TextRole keycapRole{.size = 11, .design = FontDesign::monospaced};
    static constexpr double keycapSpacing = 4, keycapInsetX = 6, keycapInsetY = 3, keycapRadius = 5;

    // CustomCaptureSheet
    static constexpr double sheetInset = 28, sheetWidth = 460, sheetSpacing = 20, sheetTitleSpacing = 6;
    static constexpr const char* sheetTitlePrefix = "Bind ";
    static constexpr TextRole sheetTitleRole{.size = 16, .weight = FontWeight::semibold};
    static constexpr const char* sheetText =
        "Press any single key (with optional modifiers), or tap a single modifier (right Super / right Alt / fn) to use it on its own. "
        "Press bare esc to cancel.";
    static constexpr TextRole sheetTextRole{.size = 12, .lineSpacing = 2};
    static constexpr double captureScale = 1.3, captureInsetY = 24, captureRadius = 9;
    static constexpr const char* cancelTitle = "Cancel";
};

}  // namespace velto
