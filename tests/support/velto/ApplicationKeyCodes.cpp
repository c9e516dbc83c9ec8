#include "support/velto/ApplicationKeyCodes.h"

#include <algorithm>
#include <string>

#include "velto/core/ActionHotkeyMonitor.h"
#include "velto/core/ActionKindDefaults.h"
#include "velto/core/Hotkey.h"
#include "velto/core/HotkeyFormatter.h"
#include "velto/core/KeystrokePreset.h"
#include "velto/core/SpokenShortcuts.h"

namespace testsupport {

std::vector<std::int64_t> applicationKeyCodes() {
    std::vector<std::int64_t> codes;
    // Stored codes are 16 bits wide.
    for (std::int64_t code = 0; code <= 0xFFFF; ++code)
        if (velto::HotkeyFormatter::keyName(code).rfind("Key 0x", 0) != 0) codes.push_back(code);
    for (const auto& preset : velto::KeystrokePreset::all()) codes.push_back(preset.keycode);
    for (const auto& shortcut : velto::SpokenShortcuts::defaults()) codes.push_back(shortcut.keycode);
    for (const auto& hotkey : velto::Hotkey::presets()) codes.push_back(hotkey.keycode);
    codes.push_back(velto::Hotkey::pushToTalkDefault().keycode);
    for (auto kind : velto::allActionKinds) codes.push_back(velto::defaultHotkey(kind).keycode);
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes;
}

}  // namespace testsupport
