#pragma once

#include <string>

#include "velto/core/ActionHotkeyMonitor.h"
#include "velto/core/Hotkey.h"

namespace velto {

// The user-defaults key under which the action's hotkey is stored.
std::string defaultsKey(ActionKind kind);
// The hotkey of the action while none is stored.
Hotkey defaultHotkey(ActionKind kind);

}  // namespace velto
