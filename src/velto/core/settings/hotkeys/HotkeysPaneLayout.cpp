#include "velto/core/settings/hotkeys/HotkeysPaneLayout.h"

#include "velto/core/ActionHotkeyMonitor.h"

namespace velto {

HotkeysPaneLayout::ActionRowTexts HotkeysPaneLayout::actionRowTexts(ActionKind kind) {
    switch (kind) {
        case ActionKind::toggle:
            return {"Toggle dictation", "Tap to start, tap again to stop"};
        case ActionKind::cancel:
            return {"Cancel current recording", "Discard buffer without transcribing"};
        case ActionKind::repaste:
            return {"Re-paste last transcript", "Inject the last transcript into the focused field"};
    }
    return {"", ""};
}

std::string HotkeysPaneLayout::resetToolTip(const std::string& defaultLabel) {
    return "Reset to default (" + defaultLabel + ")";
}

}  // namespace velto
