#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform::text {

// The number in English words by ICU's spell-out rules for the "en_US_POSIX" locale: 21 gives
// "twenty-one", 1234 "one thousand two hundred thirty-four" (no "and"), -5 "minus five". The
// rules write magnitudes of 10^18 and above as grouped digits ("9,223,372,036,854,775,807").
// One formatter serves the whole process; calls from several threads are safe. Nothing when
// ICU's rules cannot be loaded.
std::optional<std::string> spellOut(std::int64_t value);

}  // namespace platform::text
