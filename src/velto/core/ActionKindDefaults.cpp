#include "velto/core/ActionKindDefaults.h"

#include "velto/core/ModifierFlags.h"

namespace velto {

std::string defaultsKey(ActionKind kind) {
    return "dictation." + std::string(rawValue(kind)) + ".v1";
}

Hotkey defaultHotkey(ActionKind kind) {
    constexpr auto commandShift = ModifierFlags::command | ModifierFlags::shift;
    switch (kind) {
        case ActionKind::toggle:
            return {Hotkey::Kind::keyCombo, 49, commandShift, "⌘ ⇧ Space"};
        case ActionKind::cancel:
            return {Hotkey::Kind::keyCombo, 53, 0, "esc"};
        case ActionKind::repaste:
            return {Hotkey::Kind::keyCombo, 15, commandShift, "⌘ ⇧ R"};
    }
    return {};
}

}  // namespace velto
