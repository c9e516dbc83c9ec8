#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

// Every virtual key code the application names (the formatter's key names),
// offers (push-to-talk presets, key-stroke presets) or stores as a default
// (hotkeys, spoken shortcuts), ascending and each once. Read from those
// tables, so a key added to one of them is here too.
std::vector<std::int64_t> applicationKeyCodes();

}  // namespace testsupport
