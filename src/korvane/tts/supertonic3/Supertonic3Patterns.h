#pragma once

#include <optional>
#include <string_view>

#include "platform/text/TextRegex.h"

namespace korvane::Supertonic3Patterns {

// The compiled pattern, or nothing when it does not compile: the text front end then leaves out
// the step that needs it.
std::optional<platform::text::TextRegex> compiled(std::u16string_view pattern);

}  // namespace korvane::Supertonic3Patterns
