// Links: velto_core
// The pane named by VELTO_OPEN_SETTINGS.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "velto/core/settings/SettingsPane.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Only an exact raw value names a pane, and it names that pane.
    if (auto pane = velto::settingsPaneFromRawValue(text); pane && velto::rawValue(*pane) != text) std::abort();
    return 0;
}
